/*
 * Expands a pattern with the C library's glob, copying matches into owned strings before its
 * buffer is freed.
 */
#include "platform/Glob.h"

#include <glob.h>

namespace quillet::platform {

std::vector<std::string> globPaths(const std::string& pattern) {
  std::vector<std::string> out;
  glob_t g{};
  if (::glob(pattern.c_str(), 0, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i) out.emplace_back(g.gl_pathv[i]);
  }
  ::globfree(&g);
  return out;
}

}  // namespace quillet::platform
