/*
 * Works on the text alone, so symbolic links are not followed and `..` simply cancels the element
 * before it.
 */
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

bool isWithinPath(std::string_view path, std::string_view root) {
  while (root.size() > 1 && root.ends_with('/')) root.remove_suffix(1);
  if (root.empty()) return false;
  // This root ends in the separator itself, so the last check would look at path[1], which is 'h'
  // for /home, and refuse it.
  if (root == "/") return path.starts_with('/');
  if (!path.starts_with(root)) return false;
  return path.size() == root.size() || path[root.size()] == '/';
}

}  // namespace quillet
