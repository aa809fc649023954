/*
 * Loads a user's configuration file ahead of a rewrite: a symbolic link is first swapped for its
 * target, then the text and the permission bits are both taken from that final path, which is
 * handed back so that the caller writes where the reading was done.
 */
#include "guardrails/UserConfigFile.h"

#include <system_error>

#include "platform/FileSystem.h"

namespace quillet::guardrails {

namespace fs = std::filesystem;

Result<UserConfigFile> readUserConfigFile(fs::path path, mode_t newMode, const std::string& what) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    fs::path target = fs::weakly_canonical(path, ec);
    if (!ec) path = target;
  }

  UserConfigFile file{path, "", newMode};
  fs::file_status status = fs::status(path, ec);
  // Nothing there (ENOTDIR: a parent is not a folder) reads as a missing file.
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    return fail(what + ": " + path.string() + ": " + ec.message());
  }
  if (fs::exists(status)) {
    auto text = platform::readFile(path.string());
    if (!text) return fail(what, text.error());
    file.text = std::move(*text);
    // perms::all is 07777, so a file kept at 0600 comes back as 0600.
    file.mode = static_cast<mode_t>(status.permissions() & fs::perms::all);
  }
  return file;
}

}  // namespace quillet::guardrails
