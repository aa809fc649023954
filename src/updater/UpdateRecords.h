// The update site's version manifest and what the page is told about it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/Result.h"

namespace quillet::updater {

// "/releases/version.json" on the update site.
struct RemoteVersionInfo {
  std::string version;       // "version"
  std::string url;           // "url": the update archive
  std::string sha256;        // "sha256": hex digest of the archive
  int64_t size = 0;          // "size": archive bytes
  std::string releaseNotes;  // "releaseNotes"
  std::string signature;     // "signature": Base64 Ed25519 signature, optional
};

// Reads the manifest; absent members stay empty. Errors name what is wrong: "invalid JSON at
// byte N", "invalid JSON: number out of range", "not a JSON object", "\"size\" is not an
// integer".
Result<RemoteVersionInfo> parseVersionInfo(std::string_view text);

// Returned to the page by CheckForUpdate.
struct UpdateInfo {
  bool available = false;
  std::string version;
  std::string currentVersion;
  int64_t size = 0;
  std::string releaseNotes;
  std::string url;
  std::string sha256;
};

void to_json(nlohmann::json& j, const UpdateInfo& info);

// The bytes a release signature covers.
std::string signedUpdateMessage(std::string_view platform, std::string_view version, std::string_view sha256);

}  // namespace quillet::updater
