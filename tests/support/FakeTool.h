// Small stand-in programs for tests: shell scripts written into a temporary folder and made
// executable. Each fake starts by setting a PATH of its own, so it works whatever PATH the test
// gives the code under test.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FileText.h"

namespace quillet::testing {

// Writes `path` as "#!/bin/sh" + a PATH line + `body`, mode 0755, creating parent folders.
inline std::string writeFakeTool(const std::filesystem::path& path, const std::string& body) {
  std::filesystem::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\nPATH=/usr/bin:/bin\n" << body;
  }
  ::chmod(path.c_str(), 0755);
  return path.string();
}

// A fake that appends "<tag> <args…>" to `log` and prints `output` (to standard output).
inline std::string writeRecordingTool(const std::filesystem::path& path, const std::string& tag,
                                      const std::filesystem::path& log, const std::string& output,
                                      int exitCode = 0) {
  std::string body = "echo \"" + tag + " $*\" >> '" + log.string() + "'\n";
  if (!output.empty()) body += "printf '%s\\n' '" + output + "'\n";
  body += "exit " + std::to_string(exitCode) + "\n";
  return writeFakeTool(path, body);
}

}  // namespace quillet::testing
