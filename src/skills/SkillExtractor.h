// Writes the built-in skill tree out to ~/.config/quillet/skills at every start (and before
// every install from the Skills view), so the set-up scripts and documents always match the
// running program.
//
// Every file is replaced through a temporary file and a rename, never rewritten in place and
// never written through a link: a set-up script that is running keeps reading the old bytes, and
// a link planted inside the tree is replaced rather than followed. A folder of the tree that has
// become a link is replaced by a real folder. A file keeps the permission bits it had; a new one
// gets 0755 (the copies of AGENTS.md and CLAUDE.md at the root 0644). Files that the tree does not
// hold are left alone.
//
// Thread rule: any thread, several at once; concurrent runs write the same bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "assets/EmbeddedTree.h"
#include "core/Result.h"

namespace quillet::skills {

class SkillExtractor {
 public:
  using HomeFn = std::function<std::string()>;

  explicit SkillExtractor(HomeFn home, assets::EmbeddedTree skills = assets::skills(),
                          assets::EmbeddedTree bundled = assets::bundled());

  // Errors: "cannot find home dir: ...", "cannot create skill dir <dir>: <cause>",
  // "cannot write <file>: <cause>", "cannot read embedded bundled/<name>: <cause>". The first
  // failure ends the run; files written before it stay.
  Status extract() const;

  // <home>/.config/quillet/skills, or "" when the home directory is unknown.
  std::string skillsDir() const;

  // True for tree paths that are development files, not part of what users get.
  static bool skipped(std::string_view relativePath);

 private:
  HomeFn home_;
  assets::EmbeddedTree skills_;
  assets::EmbeddedTree bundled_;
};

}  // namespace quillet::skills
