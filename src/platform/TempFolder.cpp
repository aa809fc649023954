#include "platform/TempFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>

#include "platform/FileSystem.h"

namespace quillet::platform {

Result<TempFolder> TempFolder::create(const std::string& prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string tmpl = (base / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) return fail("mkdtemp " + tmpl + ": " + errnoText(errno));
  return TempFolder(std::move(tmpl));
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace quillet::platform
