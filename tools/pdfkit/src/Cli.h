// pdfkit's command line: what a command was given, the shared texts, and the small helpers
// every command uses (errors on standard error, default output names, sizes).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"

namespace pdfkit {

using quillet::Error;
using quillet::fail;
using quillet::Result;
using quillet::Status;

inline constexpr std::string_view kVersion = "0.1.0";

// One command's parsed arguments.
struct Args {
  std::string command;
  std::string usage;  // "Usage: pdfkit split ...", the message when positional arguments are missing
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // by the flag's long name, e.g. "pages"
  std::string output;                         // -o / --output, "" when not given
  bool verbose = false;
  bool raw = false;                           // text --raw
  bool help = false;                          // <command> --help

  std::string value(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  }
};

// Prints "Error: <message>" to standard error; the status to end with (1).
int fatal(std::string_view message);

// The default output beside the input: "report.pdf" + "_compressed" -> "report_compressed.pdf";
// an earlier suffix of ours is dropped first, so "doc_encrypted.pdf" decrypts to
// "doc_decrypted.pdf".
std::string defaultOutputName(const std::string& input, std::string_view suffix);

// The input's file name without folder and extension: "in/scan.pdf" -> "scan".
std::string baseStem(const std::string& input);

// "1.5 MB", "12.0 KB", "900 bytes" (1024-based).
std::string formatSize(long long bytes);

// A path that a program cannot take for one of its options ("-x.pdf" -> "./-x.pdf").
std::string argPath(const std::string& path);

}  // namespace pdfkit
