#include "guardrails/GuardrailInstaller.h"
#include "guardrails/Paths.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/InstallFiles.h"
#include "platform/MappedPages.h"
#include "platform/PathOps.h"

namespace quillet::guardrails {

namespace {

constexpr mode_t kDirMode = 0755;
constexpr mode_t kScriptMode = 0755;
constexpr mode_t kFileMode = 0644;

// Lexical order of a directory walk: component by component, so "a/x" comes before "a-b"
// ('/' would otherwise sort after '-'), and every folder right before its contents.
bool walkOrder(std::string_view a, std::string_view b) {
  for (;;) {
    size_t ea = a.find('/');
    size_t eb = b.find('/');
    std::string_view ha = a.substr(0, ea);
    std::string_view hb = b.substr(0, eb);
    if (ha != hb) return ha < hb;
    if (ea == std::string_view::npos || eb == std::string_view::npos) {
      return ea == std::string_view::npos && eb != std::string_view::npos;
    }
    a.remove_prefix(ea + 1);
    b.remove_prefix(eb + 1);
  }
}

std::string joinPath(const std::string& base, std::string_view rel) {
  if (rel.empty()) return base;
  return base + "/" + std::string(rel);
}

// Directory or file as the walk meets it; "" is the root.
struct WalkEntry {
  std::string rel;
  bool isDir = false;
  const assets::EmbeddedFile* file = nullptr;  // built-in files only
};

// Visits the folder `rel` of `root` and everything below it, in walk order, stopping at the
// first error (so what was installed before a failure stays installed).
template <class Visit>
Status walkSourceDir(const std::string& root, const std::string& rel, const Visit& visit) {
  if (auto status = visit(WalkEntry{rel, true}); !status) return status;
  auto entries = platform::readDirectory(joinPath(root, rel));
  if (!entries) return std::unexpected(entries.error());
  std::sort(entries->begin(), entries->end(),
            [](const auto& x, const auto& y) { return x.name < y.name; });
  for (const auto& entry : *entries) {
    std::string child = rel.empty() ? entry.name : rel + "/" + entry.name;
    Status status = entry.isDir ? walkSourceDir(root, child, visit) : visit(WalkEntry{child, false});
    if (!status) return status;
  }
  return ok();
}

}  // namespace

GuardrailInstaller::GuardrailInstaller(HomeFn home, assets::EmbeddedTree tree)
    : home_(std::move(home)), tree_(tree) {}

std::string GuardrailInstaller::zshDir() const {
  std::string home = home_();
  if (home.empty()) return "";
  return guardrailDir(home) + "/zsh";
}

mode_t GuardrailInstaller::createMode(std::string_view relativePath) {
  if (relativePath.ends_with(".sh") || relativePath.starts_with("bin/")) return kScriptMode;
  // A program under hooks/ (a name without an extension, such as the pre-execution hook).
  if (relativePath.starts_with("hooks/") && relativePath.substr(6).find_first_of("./") == std::string_view::npos) {
    return kScriptMode;
  }
  return kFileMode;
}

Result<std::string> GuardrailInstaller::targetDir() const {
  std::string home = home_();
  if (home.empty()) return fail("cannot find home dir: $HOME is not defined");
  return installedGuardrailDir(home);
}

Status GuardrailInstaller::extract() const {
  auto target = targetDir();
  if (!target) return std::unexpected(target.error());
  return extractTo(*target);
}

Status GuardrailInstaller::extractTo(const std::string& target) const {

  // The built-in tree lists files only; its folders are the files' parents.
  std::set<std::string> dirs{""};
  for (const auto& file : tree_) {
    std::string_view path = file.path;
    for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
      dirs.emplace(path.substr(0, slash));
    }
  }
  std::vector<WalkEntry> walk;
  for (const auto& dir : dirs) walk.push_back({dir, true});
  for (const auto& file : tree_) walk.push_back({std::string(file.path), false, &file});
  std::stable_sort(walk.begin(), walk.end(),
                   [](const WalkEntry& x, const WalkEntry& y) { return walkOrder(x.rel, y.rel); });

  for (const auto& entry : walk) {
    std::string dest = joinPath(target, entry.rel);
    if (entry.isDir) {
      if (auto status = platform::makeDirectories(dest, kDirMode); !status) return status;
      continue;
    }
    // The built-in bytes live in the program image, so reading them cannot fail.
    if (auto status = platform::replaceFileKeepingMode(dest, entry.file->bytes, createMode(entry.rel)); !status) {
      return status;
    }
    // Written out (the hook and helper programs are megabytes): the copy in our image can leave memory.
    platform::releaseImagePages(entry.file->bytes);
  }
  return ok();
}

Status GuardrailInstaller::syncFromDir(const std::string& dir) const {
  auto target = targetDir();
  if (!target) return std::unexpected(target.error());

  const std::string& destRoot = *target;
  return walkSourceDir(dir, "", [&](const WalkEntry& entry) -> Status {
    std::string dest = joinPath(destRoot, entry.rel);
    if (entry.isDir) return platform::makeDirectories(dest, kDirMode);
    std::string source = joinPath(dir, entry.rel);
    auto bytes = platform::readFile(source);
    if (!bytes) return fail("cannot read " + source, bytes.error());
    return platform::replaceFileKeepingMode(dest, *bytes, createMode(entry.rel));
  });
}

}  // namespace quillet::guardrails
