#include "core/PathText.h"

#include <filesystem>

namespace quillet {

std::string cleanPath(std::string_view path) {
  // lexically_normal keeps a leading "//" (a root name on some systems); Linux has none.
  std::string collapsed;
  collapsed.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !collapsed.empty() && collapsed.back() == '/') continue;
    collapsed += c;
  }
  std::string clean = std::filesystem::path(collapsed).lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean;
}

}  // namespace quillet
