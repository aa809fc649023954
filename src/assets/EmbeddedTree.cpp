/*
 * Finds a file by binary search, which needs the tree sorted by path.
 */
#include "assets/EmbeddedTree.h"

#include <algorithm>

namespace quillet::assets {

const EmbeddedFile* findFile(EmbeddedTree tree, std::string_view path) {
  auto it = std::lower_bound(tree.begin(), tree.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  // lower_bound may land on the next greater path instead.
  if (it == tree.end() || it->path != path) return nullptr;
  return &*it;
}

}  // namespace quillet::assets
