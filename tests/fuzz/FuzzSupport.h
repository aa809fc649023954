// What the fuzz targets share: a broken property stops the run the way a crash does, so libFuzzer
// keeps the input; and a private temporary HOME for targets that touch files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::fuzz {

// Reports `what` and traps: libFuzzer then saves the input as a crash.
[[noreturn]] inline void violated(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::fflush(stderr);
  __builtin_trap();
}

inline void require(bool holds, const char* what) {
  if (!holds) violated(what);
}

// A fresh folder under the system's temporary folder, made once per process and set as HOME so
// nothing a target does can reach the real home. Removed at exit.
inline const std::string& privateHome() {
  // A plain array: the exit handler runs after function-local strings are gone.
  static char made[4096];
  static const std::string home = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-fuzz-XXXXXX").string();
    if (pattern.size() >= sizeof made || !::mkdtemp(pattern.data())) violated("cannot make a temporary HOME");
    pattern.copy(made, pattern.size());
    ::setenv("HOME", made, 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return pattern;
  }();
  return home;
}

// The input split on '\n', a last piece without one included (as a stream reader hands lines).
inline std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      if (start < text.size()) out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

}  // namespace quillet::fuzz
