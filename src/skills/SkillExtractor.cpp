/*
 * Copies the embedded skill tree to disk below the home folder, then puts the two bundled
 * documents at its root. The run first makes the root, then takes the tree file by file, making
 * each parent folder before the file inside it, and stops at the first error. The object keeps
 * only what the constructor received, and a run changes none of it.
 */
#include "skills/SkillExtractor.h"

#include "core/Strings.h"
#include "platform/EntryKind.h"
#include "platform/FileSystem.h"
#include "platform/InstallFiles.h"
#include "platform/MappedPages.h"

namespace quillet::skills {

namespace {

// Makes `dir` a real folder: a link there is removed first (its target is never touched).
Status ensureRealDirectory(const std::string& dir) {
  // Only a link is cleared away. For an absent path, or one held by a plain file, makeDirectory
  // decides the outcome.
  auto info = platform::entryInfo(dir);
  if (!info) return std::unexpected(info.error());
  if (info->kind == platform::EntryKind::Directory) return ok();
  if (info->kind == platform::EntryKind::Link) {
    if (auto removed = platform::removeEntry(dir); !removed) return removed;
  }
  return platform::makeDirectory(dir, 0755);
}

}  // namespace

SkillExtractor::SkillExtractor(HomeFn home, assets::EmbeddedTree skills, assets::EmbeddedTree bundled)
    : home_(std::move(home)), skills_(skills), bundled_(bundled) {}

std::string SkillExtractor::skillsDir() const {
  const std::string home = home_();
  return home.empty() ? std::string() : home + "/.config/quillet/skills";
}

bool SkillExtractor::skipped(std::string_view relativePath) {
  const auto parts = splitString(relativePath, '/');
  // Folder names are tested at every level but the last part is not: "pdf/testdata/a.txt" is
  // skipped, while a file itself called "testdata" is kept. Writing i + 1 < size avoids
  // subtracting from an unsigned size.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == "testdata" || parts[i] == "__pycache__") return true;
  }
  const std::string_view name = parts.back();
  return name.ends_with("_test.go") || name == "Makefile" || name == "download.sh" ||
         name == "setup_test_pdfs.py";
}

Status SkillExtractor::extract() const {
  const std::string home = home_();
  // Tested before skillsDir is used, since its "" for an unknown home would turn the targets below
  // into paths at the file system root.
  if (home.empty()) return fail("cannot find home dir: $HOME is not defined");
  const std::string root = skillsDir();
  // Above the tree the user's own layout is followed (a linked ~/.config is common).
  if (auto made = platform::makeDirectories(home + "/.config/quillet", 0755); !made) {
    return fail("cannot create skill dir " + home + "/.config/quillet", made.error());
  }
  // Runs after the parents exist, because from here down each level is made singly and checked for
  // links.
  if (auto made = ensureRealDirectory(root); !made) return fail("cannot create skill dir " + root, made.error());

  for (const auto& file : skills_) {
    if (skipped(file.path)) continue;
    const auto parts = splitString(file.path, '/');
    std::string dir = root;
    // For "pdf/bin/run.sh" this makes <root>/pdf and then <root>/pdf/bin. Checking each level in
    // turn replaces a link at any depth before something is written through it.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      dir += "/";
      dir += parts[i];
      if (auto made = ensureRealDirectory(dir); !made) return fail("cannot create skill dir " + dir, made.error());
    }
    const std::string target = root + "/" + std::string(file.path);
    if (auto written = platform::replaceFileKeepingMode(target, file.bytes, 0755); !written) {
      return fail("cannot write " + target, written.error());
    }
    // The skill's program is on disk now; its copy in our image need not stay in memory.
    platform::releaseImagePages(file.bytes);
  }

  // Written after the tree, so these win over a tree file of the same name at the root. A document
  // absent from the bundle ends the run with an error.
  for (const char* name : {"AGENTS.md", "CLAUDE.md"}) {
    const auto* doc = assets::findFile(bundled_, name);
    if (doc == nullptr) return fail(std::string("cannot read embedded bundled/") + name + ": file does not exist");
    const std::string target = root + "/" + name;
    if (auto written = platform::replaceFileKeepingMode(target, doc->bytes, 0644); !written) {
      return fail("cannot write " + target, written.error());
    }
  }
  return ok();
}

}  // namespace quillet::skills
