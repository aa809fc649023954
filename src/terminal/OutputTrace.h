// The debug copy of one session's output: <dir>/<id>.log (0600, in a 0700 folder, never
// opened through a link), created on the first piece written while tracing is on. A trace that cannot be created is skipped without a word: it is a
// diagnostic and must never disturb the session.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/AppendFile.h"

namespace quillet::terminal {

class OutputTrace {
 public:
  OutputTrace(std::string dir, std::string id) : dir_(std::move(dir)), id_(std::move(id)) {}

  void append(std::string_view bytes);
  void close() { file_.reset(); }

  // Whether an id can name a trace file: no folder separators, not "." or "..", so a page
  // cannot make the trace land outside the trace folder.
  static bool usableId(std::string_view id);

 private:
  std::string dir_;
  std::string id_;
  bool tried_ = false;
  std::optional<platform::AppendFile> file_;
};

}  // namespace quillet::terminal
