// File trees carried inside the binary, generated at build time from the repository's asset
// folders (frontend/dist, guardrails/, skills/, bundled/). Bytes are exactly the source files';
// nothing is read from disk at run time.
#pragma once

#include <span>
#include <string_view>

namespace quillet::assets {

struct EmbeddedFile {
  std::string_view path;   // relative to the tree's root, '/'-separated, e.g. "zsh/.zshrc"
  std::string_view bytes;  // the file's whole content
  bool executable;         // the source file had its owner-execute bit
};

using EmbeddedTree = std::span<const EmbeddedFile>;

// Files sorted by path.
EmbeddedTree frontendDist();
EmbeddedTree guardrails();
EmbeddedTree skills();
EmbeddedTree bundled();

// The file at `path` in `tree`, or nullptr.
const EmbeddedFile* findFile(EmbeddedTree tree, std::string_view path);

}  // namespace quillet::assets
