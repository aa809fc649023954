/*
 * Makes uniquely named folders and files from templates whose six X's the C library fills in. A
 * folder belongs to its object, whose destructor deletes the tree, while a written file is left to
 * the caller.
 */
#include "platform/TempFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

namespace {
std::string systemTempDir() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : base.string();
}
}  // namespace

Result<TempFolder> TempFolder::create(const std::string& prefix) { return createIn(systemTempDir(), prefix); }

Result<TempFolder> TempFolder::createIn(const std::string& parent, const std::string& prefix) {
  std::string tmpl = (std::filesystem::path(parent) / (prefix + "XXXXXX")).string();
  // The X's are replaced in place, so tmpl holds the real path afterwards and can be moved into
  // the object.
  if (!::mkdtemp(tmpl.data())) return fail("mkdtemp " + tmpl + ": " + errnoText(errno));
  return TempFolder(std::move(tmpl));
}

Result<std::string> writeTempFile(const std::string& prefix, const std::string& suffix, std::string_view bytes,
                                  mode_t mode) {
  std::string path = (std::filesystem::path(systemTempDir()) / (prefix + "XXXXXX" + suffix)).string();
  // The suffix length tells mkostemps where the X's end: with ".sh" it skips 3 characters.
  UniqueFd fd(::mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC));
  if (!fd) return fail("mkstemp " + path + ": " + errnoText(errno));
  if (auto wrote = writeAll(fd.get(), bytes, path); !wrote) return std::unexpected(wrote.error());
  // Unlike a mode given at creation, fchmod is not cut down by the umask.
  if (::fchmod(fd.get(), mode) != 0) return fail("chmod " + path + ": " + errnoText(errno));
  return path;
}

TempFolder::~TempFolder() {
  // An empty path marks a folder that was moved from or released.
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace quillet::platform
