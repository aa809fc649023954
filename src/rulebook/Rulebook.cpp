#include "rulebook/Rulebook.h"

#include <fnmatch.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <vector>

namespace quillet::rulebook {

namespace {

constexpr unsigned kBoth = kHook | kCodex;

constexpr std::array<ProtectedLocation, 15> kProtected = {{
    {"/etc", false, kBoth},
    {"/private/etc", false, kBoth},
    {"/System", false, kBoth},
    {"/Library", false, kBoth},
    {"/bin", false, kBoth},
    {"/sbin", false, kBoth},
    // Linux keeps its boot files and system libraries here (no such folders on macOS).
    {"/boot", false, kBoth},
    {"/lib", true, kHook},
    {"/usr", false, kHook},
    {"/lib", false, kCodex},
    {"/lib32", false, kCodex},
    {"/lib64", false, kCodex},
    {"/libx32", false, kCodex},
    {"/usr/bin", false, kCodex},
    {"/usr/sbin", false, kCodex},
}};
// The rest of the Codex list under /usr.
constexpr std::array<ProtectedLocation, 3> kProtectedUsr = {{
    {"/usr/lib", false, kCodex},
    {"/usr/lib64", false, kCodex},
    {"/usr/share", false, kCodex},
}};

std::vector<ProtectedLocation> allProtected() {
  std::vector<ProtectedLocation> all(kProtected.begin(), kProtected.end());
  all.insert(all.end(), kProtectedUsr.begin(), kProtectedUsr.end());
  return all;
}

constexpr std::array<std::string_view, 1> kUnprotected = {"/usr/local"};
constexpr std::array<std::string_view, 3> kHolders = {"/", "/usr", "/private"};

bool within(std::string_view path, std::string_view dir) {
  if (dir == "/") return true;
  return path == dir || (path.starts_with(dir) && path.size() > dir.size() && path[dir.size()] == '/');
}

bool matches(std::string_view path, const ProtectedLocation& loc) {
  if (!loc.anySuffix) return within(path, loc.path);
  // "/lib" with any suffix: the first component starts with "lib".
  if (!path.starts_with(loc.path)) return false;
  const size_t slash = path.find('/', 1);
  const std::string_view first = path.substr(0, slash);
  return first.starts_with(loc.path);
}

constexpr std::array<std::string_view, 0> kNoValues = {};
constexpr std::array<std::string_view, 5> kShredValues = {"-n", "-s", "--iterations", "--size", "--random-source"};

constexpr std::array<RemovalProgram, 4> kRemoval = {{
    {"rm", kNoValues, true},
    {"unlink", kNoValues, true},
    {"rmdir", kNoValues, false},
    {"shred", kShredValues, false},
}};

constexpr std::array<std::string_view, 6> kCopyValues = {"-t", "--target-directory", "-S", "--suffix", "--backup", "-T"};
constexpr std::array<std::string_view, 8> kInstallValues = {"-t", "--target-directory", "-m", "--mode", "-o", "--owner", "-g", "--group"};
constexpr std::array<std::string_view, 4> kTruncateValues = {"-s", "--size", "-r", "--reference"};
constexpr std::array<std::string_view, 4> kSedValues = {"-e", "--expression", "-f", "--file"};
constexpr std::array<std::string_view, 0> kTeeValues = {};

constexpr std::array<WritingProgram, 8> kWriting = {{
    {"cp", Writer::Copy, kCopyValues},
    {"mv", Writer::Move, kCopyValues},
    {"ln", Writer::Link, kCopyValues},
    {"install", Writer::Install, kInstallValues},
    {"truncate", Writer::Truncate, kTruncateValues},
    {"dd", Writer::Dd, kNoValues},
    {"sed", Writer::SedInPlace, kSedValues},
    {"tee", Writer::Tee, kTeeValues},
}};

constexpr Interpreter kPython{Language::Python, "Python"};
constexpr Interpreter kNode{Language::Node, "Node"};
constexpr Interpreter kPerl{Language::Perl, "Perl"};
constexpr Interpreter kRuby{Language::Ruby, "Ruby"};

}  // namespace

std::span<const ProtectedLocation> protectedLocations() {
  static const std::vector<ProtectedLocation> all = allProtected();
  return all;
}

std::span<const std::string_view> unprotectedInside() { return kUnprotected; }
std::span<const std::string_view> protectedHolders() { return kHolders; }

bool isProtected(std::string_view path, Audience audience) {
  if (audience == kHook) {
    for (auto dir : kUnprotected) {
      if (within(path, dir)) return false;
    }
  }
  for (const auto& loc : protectedLocations()) {
    if ((loc.audience & audience) && matches(path, loc)) return true;
  }
  return false;
}

bool deletionIsProtected(std::string_view path, Audience audience) {
  if (isProtected(path, audience)) return true;
  for (auto holder : kHolders) {
    if (path == holder) return true;
  }
  return false;
}

namespace {

std::vector<std::string> components(std::string_view absolute) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < absolute.size()) {
    size_t j = absolute.find('/', i);
    if (j == std::string_view::npos) j = absolute.size();
    if (j > i) out.emplace_back(absolute.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Whether `pattern` can name `folder`, or something inside it when `insideCounts`.
bool patternReaches(const std::vector<std::string>& pattern, std::string_view folder, bool insideCounts) {
  const auto target = components(folder);
  const size_t n = std::min(pattern.size(), target.size());
  for (size_t i = 0; i < n; ++i) {
    if (::fnmatch(pattern[i].c_str(), target[i].c_str(), 0) != 0) return false;
  }
  // The pattern names the folder itself or one that holds it; longer, something inside it.
  return pattern.size() <= target.size() || insideCounts;
}

}  // namespace

bool deletionPatternIsProtected(std::string_view pattern, Audience audience) {
  const auto parts = components(pattern);
  for (const auto& loc : protectedLocations()) {
    if (!(loc.audience & audience)) continue;
    // "/lib" with any suffix, through the names it has on the systems we know.
    bool reaches = false;
    for (std::string_view suffix : {"", "32", "64", "x32"}) {
      if (!loc.anySuffix && !suffix.empty()) break;
      reaches = reaches || patternReaches(parts, std::string(loc.path) + std::string(suffix), true);
    }
    // A pattern that only reaches an unprotected part (/usr/local/…) is not protected.
    if (!reaches) continue;
    bool onlyUnprotected = false;
    if (audience == kHook) {
      for (auto dir : kUnprotected) {
        const auto u = components(dir);
        onlyUnprotected = onlyUnprotected || (parts.size() >= u.size() && std::equal(u.begin(), u.end(), parts.begin()));
      }
    }
    if (!onlyUnprotected) return true;
  }
  for (auto holder : kHolders) {
    if (patternReaches(parts, holder, false)) return true;
  }
  return false;
}

std::span<const RemovalProgram> removalPrograms() { return kRemoval; }

const RemovalProgram* findRemovalProgram(std::string_view name) {
  for (const auto& p : kRemoval) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

const WritingProgram* findWritingProgram(std::string_view name) {
  for (const auto& p : kWriting) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

bool isVersionedName(std::string_view name, std::string_view base, std::string_view versionChars) {
  if (!name.starts_with(base)) return false;
  return name.substr(base.size()).find_first_not_of(versionChars) == std::string_view::npos;
}

// Plain string tests, not patterns: this runs for every program of every command the hook
// judges, in a process that starts for each call.
const Interpreter* findInterpreter(std::string_view name) {
  constexpr std::string_view kVersion = "0123456789.";
  if (isVersionedName(name, "python", kVersion) || isVersionedName(name, "pypy", kVersion)) return &kPython;
  if (name == "node" || name == "nodejs" || name == "bun" || name == "deno") return &kNode;
  if (isVersionedName(name, "perl", kVersion)) return &kPerl;
  if (isVersionedName(name, "ruby", kVersion)) return &kRuby;
  return nullptr;
}

bool isShellProgram(std::string_view name) {
  constexpr std::string_view kVersion = "0123456789.-";
  for (std::string_view shell : {"sh", "bash", "rbash", "zsh", "dash", "ksh", "mksh", "lksh", "oksh", "pdksh", "ash",
                                 "yash", "posh"}) {
    if (isVersionedName(name, shell, kVersion)) return true;
  }
  return false;
}

bool isCodeOption(Language language, std::string_view option) {
  if (option.size() < 2 || option[0] != '-') return false;
  switch (language) {
    case Language::Python:
      // A cluster of switches that take no value ending in c: -c, -Ic, -Bc.
      return option.back() == 'c' &&
             option.substr(1, option.size() - 2).find_first_not_of("bBdEiIOqsSuvx") == std::string_view::npos;
    case Language::Node:
      return option == "-e" || option == "--eval" || option == "-p" || option == "--print" || option == "-pe";
    case Language::Perl: {
      // -e, or a cluster of switches that take no value ending in it (-ne, -lne, -wpe). -MFile::Path
      // or -Iinclude carry a value, whatever letter it ends in.
      if (option.back() != 'e' && option.back() != 'E') return false;
      return option.substr(1, option.size() - 2).find_first_not_of("anpstTuUwWXcfSl") == std::string_view::npos;
    }
    case Language::Ruby:
      // -e, or switches without a value before it (-ne, -pe); -rfile carries one.
      return option.back() == 'e' &&
             option.substr(1, option.size() - 2).find_first_not_of("anplswcdvy") == std::string_view::npos;
  }
  return false;
}

bool codeDeletes(Language language, std::string_view code) {
  switch (language) {
    case Language::Python: {
      // The os/posix/shutil/pathlib functions, also reached through __import__, getattr or
      // importlib.
      static const RE2 kDirect(
          R"((?:\b(?:os|posix|nt)\s*\.\s*(?:remove|unlink|rmdir|removedirs)\b)|(?:\bshutil\s*\.\s*rmtree\b)|(?:\.\s*(?:unlink|rmdir|rmtree)\s*\()|(?:\bfrom\s+(?:os|posix|shutil|pathlib)\s+import\b[^;\n]*\b(?:remove|unlink|rmdir|removedirs|rmtree)\b))");
      static const RE2 kIndirect(R"((?:__import__|getattr|importlib)[\s\S]*\b(?:remove|unlink|rmdir|removedirs|rmtree)\b)");
      return RE2::PartialMatch(code, kDirect) || RE2::PartialMatch(code, kIndirect);
    }
    case Language::Node: {
      // The fs module in any call style: fs.rmSync(…), require('fs').rm(…), a destructured
      // { unlinkSync }, fs/promises, fs['rm'] — plus Deno's own call.
      static const RE2 kModule(R"((?:\bfs\b|node:fs|fs/promises|\bDeno\b))");
      static const RE2 kCall(R"(\b(?:rm|rmSync|unlink|unlinkSync|rmdir|rmdirSync|remove|removeSync)\b)");
      return RE2::PartialMatch(code, kModule) && RE2::PartialMatch(code, kCall);
    }
    case Language::Perl: {
      static const RE2 kCall(R"(\b(?:unlink|rmtree|remove_tree|rmdir)\b)");
      return RE2::PartialMatch(code, kCall);
    }
    case Language::Ruby: {
      static const RE2 kCall(
          R"((?:\bFileUtils\s*(?:\.|::)\s*(?:rm\w*|remove\w*))|(?:\b(?:File|Dir)\s*(?:\.|::)\s*(?:delete|unlink|rmdir)\b))");
      return RE2::PartialMatch(code, kCall);
    }
  }
  return false;
}

std::string programName(std::string_view word) {
  while (word.size() > 1 && word.back() == '/') word.remove_suffix(1);
  const size_t slash = word.rfind('/');
  return std::string(slash == std::string_view::npos ? word : word.substr(slash + 1));
}

}  // namespace quillet::rulebook
