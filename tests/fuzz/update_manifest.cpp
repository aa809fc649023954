// The update site's version manifest (downloaded): parsed, then compared with the running
// version and turned into what the page is told, as a check for updates does.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "updater/UpdateRecords.h"
#include "updater/Version.h"
#include "FuzzSupport.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto info = updater::parseVersionInfo(text);
  if (!info) return 0;
  (void)updater::signedUpdateMessage("linux-x86_64", info->version, info->sha256);
  updater::UpdateInfo page;
  page.available = updater::compareVersions(info->version, "0.3.10") > 0;
  (void)updater::parseVersion(info->version);
  page.version = info->version;
  page.currentVersion = "0.3.10";
  page.size = info->size;
  page.releaseNotes = info->releaseNotes;
  page.url = info->url;
  page.sha256 = info->sha256;
  (void)nlohmann::json(page).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return 0;
}
