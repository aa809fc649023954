/*
 * Unpacks an archive entry by entry in stored order, stopping at the first file that fails. Each
 * name is joined to the root and cleaned, and must still lie below it; then missing parents are
 * made, the file is opened with a normalised mode, and its bytes are copied through one buffer.
 * The byte total runs across the whole archive, not per file. A failure leaves what was already
 * unpacked in place, while the owning wrappers close the handles.
 */
#include "platform/Zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "core/PathText.h"
#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

namespace {

struct ZipClose {
  // Discarding closes the archive without writing anything back, which suits one that is only
  // read.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

constexpr mode_t kDirMode = 0755;
constexpr mode_t kExecMode = 0755;
constexpr mode_t kFileMode = 0644;

// The entry's Unix permission bits, when the archive recorded any.
mode_t entryMode(zip_t* zip, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0) return 0;
  if (system != ZIP_OPSYS_UNIX) return 0;
  // Unix modes sit in the upper 16 bits: 0x81ED0000 shifts to octal 100755, and the mask leaves
  // 0755.
  return static_cast<mode_t>(attributes >> 16) & 07777;
}

// Creates every missing folder from `root` (which exists) down to `path`, each 0755 whatever
// the file-creation mask; an existing folder is left as it is, anything else in the way fails.
Status makeFolders(const std::string& root, const std::string& path) {
  // For root "/d" and path "/d/a/b" the rest is "/a/b". Searching from at + 1 steps past the slash
  // each round starts on, so current becomes "/d/a", then "/d/a/b".
  std::string current = root;
  std::string rest = path.substr(root.size());
  size_t at = 0;
  while (at < rest.size()) {
    size_t next = rest.find('/', at + 1);
    if (next == std::string::npos) next = rest.size();
    current += rest.substr(at, next - at);
    at = next;
    if (::mkdir(current.c_str(), kDirMode) == 0) {
      if (::chmod(current.c_str(), kDirMode) != 0) return fail("chmod " + current + ": " + errnoText(errno));
      continue;
    }
    if (errno != EEXIST) return fail("mkdir " + current + ": " + errnoText(errno));
    struct stat st{};
    // lstat does not follow links, so even a link to a folder is refused; going through it could
    // place files outside the root.
    if (::lstat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return fail("mkdir " + current + ": " + errnoText(ENOTDIR));
    }
  }
  return ok();
}

}  // namespace

Status extractZip(const std::string& archive, const std::string& destination, const ZipLimits& limits) {
  int code = 0;
  std::unique_ptr<zip_t, ZipClose> zip(zip_open(archive.c_str(), ZIP_RDONLY, &code));
  if (!zip) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = "open " + archive + ": " + zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(text);
  }
  zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0 || static_cast<uint64_t>(count) > limits.maxEntries) return fail("archive has too many entries");
  const std::string root = cleanPath(destination);
  const std::string tooLarge =
      "archive too large: more than " + std::to_string(limits.maxTotalBytes) + " bytes unpacked";
  uint64_t total = 0;
  char buf[65536];
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* rawName = zip_get_name(zip.get(), i, ZIP_FL_ENC_RAW);
    if (!rawName) return fail("read entry " + std::to_string(i) + ": " + zip_strerror(zip.get()));
    std::string name = rawName;
    std::string target = cleanPath(root + "/" + name);
    // The added slash matters: without it, root "/tmp/out" would accept the target
    // "/tmp/outside/x".
    if (!target.starts_with(root + "/")) return fail("illegal zip path: " + name);
    if (limits.beforeEntry) limits.beforeEntry(name);
    if (name.ends_with('/')) {
      // A folder that cannot be made shows up as the failure of the first file inside it.
      static_cast<void>(makeFolders(root, target));
      continue;
    }
    std::string parent = target.substr(0, target.rfind('/'));
    if (auto made = makeFolders(root, parent); !made) return made;
    mode_t mode = (entryMode(zip.get(), i) & 0111) ? kExecMode : kFileMode;
    std::unique_ptr<zip_file_t, ZipFileClose> entry(zip_fopen_index(zip.get(), i, 0));
    if (!entry) return fail("read " + name + ": " + zip_strerror(zip.get()));
    // O_NOFOLLOW covers a link at the file's own name; makeFolders has already refused links among
    // the folders below the root.
    UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out) return fail("open " + target + ": " + errnoText(errno));
    // The mode given to open is narrowed by the file-creation mask and ignored for an existing
    // file, so it is set again here.
    if (::fchmod(out.get(), mode) != 0) return fail("chmod " + target + ": " + errnoText(errno));
    for (;;) {
      zip_int64_t n = zip_fread(entry.get(), buf, sizeof buf);
      if (n < 0) return fail("read " + name + ": " + zip_file_strerror(entry.get()));
      if (n == 0) break;
      total += static_cast<uint64_t>(n);
      // Checked before the write, so the chunk that crosses the limit never reaches the disk.
      if (total > limits.maxTotalBytes) return fail(tooLarge);
      if (auto wrote = writeAll(out.get(), std::string_view(buf, static_cast<size_t>(n)), target); !wrote) {
        return wrote;
      }
    }
  }
  return ok();
}

}  // namespace quillet::platform
