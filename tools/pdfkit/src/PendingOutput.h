// An output file that appears whole or not at all: everything is written to a temporary file
// beside the target and renamed over it only when the command succeeded. The input is never
// touched, even when the output names it: a reader that still has the input open keeps its
// old bytes, and a failed write leaves the old file in place.
#pragma once

#include <string>

#include "Cli.h"

namespace pdfkit {

class PendingOutput {
 public:
  // A new temporary file in the target's folder. Error: "cannot write <target>: <reason>".
  static Result<PendingOutput> create(const std::string& target);

  ~PendingOutput();
  PendingOutput(PendingOutput&& other) noexcept;
  PendingOutput& operator=(PendingOutput&&) = delete;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // Where the writer puts the bytes.
  const std::string& path() const { return temp_; }

  // Gives the file the usual mode and renames it over the target.
  // Error: "cannot write <target>: <reason>".
  Status commit();

 private:
  PendingOutput(std::string target, std::string temp) : target_(std::move(target)), temp_(std::move(temp)) {}
  std::string target_;
  std::string temp_;  // "" once committed or moved from
};

// Size of a file in bytes; -1 when it cannot be read.
long long fileSize(const std::string& path);

}  // namespace pdfkit
