#include "platform/Landlock.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "core/PathText.h"
#include "platform/FileSystem.h"

namespace quillet::platform {

namespace {

// The system headers may predate these rights; the values are the kernel's stable ABI.
constexpr std::uint64_t kAccessTruncate = 1ULL << 14;  // ABI 3

// The kernel's argument structures. The ruleset attribute has grown since ABI 1 (network and
// scope fields); passing only the first field's size asks for none of the later ones.
struct RulesetAttr {
  std::uint64_t handledAccessFs;
};
struct __attribute__((packed)) PathBeneathAttr {
  std::uint64_t allowedAccess;
  std::int32_t parentFd;
};

long createRuleset(const RulesetAttr* attr, std::size_t size, unsigned flags) {
  return ::syscall(SYS_landlock_create_ruleset, attr, size, flags);
}

// What may happen to an existing file beneath a rule.
std::uint64_t fileRights(int abi) {
  std::uint64_t rights = LANDLOCK_ACCESS_FS_WRITE_FILE;
  if (abi >= 3) rights |= kAccessTruncate;
  return rights;
}

// Everything the boundary handles: the file rights and every change to a folder's entries.
// Reading and running are not handled, so they stay allowed everywhere.
std::uint64_t folderRights(int abi) {
  std::uint64_t rights = fileRights(abi) | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                         LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                         LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                         LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  return rights;
}

}  // namespace

Result<int> landlockAbi() {
  long abi = createRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return fail("Landlock is not available: " + errnoText(errno));
  return static_cast<int>(abi);
}

std::string landlockShortfall(int abi) {
  if (abi <= 1) {
    return "This system's Landlock (version " + std::to_string(abi) +
           ") refuses every move or link between folders, even inside the workspace, and does not stop "
           "emptying a file with truncate.";
  }
  if (abi == 2) {
    return "This system's Landlock (version 2) does not stop emptying a file with truncate outside the "
           "allowed places.";
  }
  return "";
}

Result<LandlockRuleset> LandlockRuleset::build(std::vector<std::string> writable) {
  auto abi = landlockAbi();
  if (!abi) return std::unexpected(abi.error());
  const RulesetAttr attr{folderRights(*abi)};
  UniqueFd ruleset(static_cast<int>(createRuleset(&attr, sizeof attr, 0)));
  if (!ruleset) return fail("landlock: " + errnoText(errno));

  std::vector<std::string> folders, files;
  for (const auto& path : writable) {
    UniqueFd place(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!place) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return fail("landlock rule " + path + ": " + errnoText(errno));
    }
    struct stat st {};
    if (::fstat(place.get(), &st) != 0) return fail("landlock rule " + path + ": " + errnoText(errno));
    const bool folder = S_ISDIR(st.st_mode);
    const PathBeneathAttr rule{folder ? folderRights(*abi) : fileRights(*abi), place.get()};
    if (::syscall(SYS_landlock_add_rule, ruleset.get(), LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) {
      return fail("landlock rule " + path + ": " + errnoText(errno));
    }
    // Where the rule really is, for the answers by path.
    char real[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(place.get());
    ssize_t n = ::readlink(link.c_str(), real, sizeof real);
    if (n > 0 && n < static_cast<ssize_t>(sizeof real) && real[0] == '/') {
      (folder ? folders : files).emplace_back(real, static_cast<size_t>(n));
    }
  }
  LandlockRuleset built(std::move(ruleset), *abi, std::move(writable));
  built.folders_ = std::move(folders);
  built.files_ = std::move(files);
  return built;
}

Result<LandlockRuleset> LandlockRuleset::withAlso(const std::string& path) const {
  std::vector<std::string> more = writable_;
  more.push_back(path);
  return build(std::move(more));
}

bool LandlockRuleset::allowsEntriesIn(std::string_view folder) const {
  return std::ranges::any_of(folders_, [&](const std::string& root) { return isWithinPath(folder, root); });
}

bool LandlockRuleset::allowsWriting(std::string_view file) const {
  return allowsEntriesIn(file) || std::ranges::find(files_, file) != files_.end();
}

int restrictInChild(const LandlockRuleset& ruleset) noexcept { return restrictSelfWith(ruleset.fd()); }

int restrictSelfWith(int rulesetFd) noexcept {
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  if (::syscall(SYS_landlock_restrict_self, rulesetFd, 0) != 0) return errno;
  return 0;
}

}  // namespace quillet::platform
