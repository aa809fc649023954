/*
 * Turns the manifest's JSON into a record, writes the page's record back as JSON, and builds the
 * text that signatures cover. Parsing reports the first problem as an error result, so malformed
 * JSON does not throw out of parseVersionInfo().
 */
#include "updater/UpdateRecords.h"

namespace quillet::updater {

namespace {

// Leaves `out` untouched when the member is missing or null; a number or other type is an error.
Status readString(const nlohmann::json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return ok();
  if (!it->is_string()) return fail(std::string("\"") + key + "\" is not a string");
  out = it->get<std::string>();
  return ok();
}

}  // namespace

Result<RemoteVersionInfo> parseVersionInfo(std::string_view text) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // This handler must precede the general one, because parse_error derives from exception.
    return fail("invalid JSON at byte " + std::to_string(e.byte));
  } catch (const nlohmann::json::exception&) {
    // The parser refuses a number no double holds (1e999) with an error of another kind.
    return fail("invalid JSON: number out of range");
  }
  // Without this, valid JSON such as [] would pass as a manifest with every field empty.
  if (!j.is_object()) return fail("not a JSON object");
  RemoteVersionInfo info;
  for (auto [key, field] : {std::pair{"version", &info.version}, std::pair{"url", &info.url},
                            std::pair{"sha256", &info.sha256}, std::pair{"releaseNotes", &info.releaseNotes},
                            std::pair{"signature", &info.signature}}) {
    if (auto read = readString(j, key, *field); !read) return std::unexpected(read.error());
  }
  if (auto it = j.find("size"); it != j.end() && !it->is_null()) {
    // 1024 passes, 1024.0 does not.
    if (!it->is_number_integer()) return fail("\"size\" is not an integer");
    info.size = it->get<int64_t>();
  }
  return info;
}

void to_json(nlohmann::json& j, const UpdateInfo& info) {
  j = nlohmann::json{{"available", info.available},   {"version", info.version},
                             {"currentVersion", info.currentVersion}, {"size", info.size},
                             {"releaseNotes", info.releaseNotes}, {"url", info.url},
                             {"sha256", info.sha256}};
}

// Each field ends in a newline, including the last. Signer and verifier must build identical
// bytes, so any change to the order or the first line invalidates existing signatures.
std::string signedUpdateMessage(std::string_view platform, std::string_view version, std::string_view sha256) {
  std::string out = "quillet-update-v1\n";
  out.append(platform).append("\n").append(version).append("\n").append(sha256).append("\n");
  return out;
}

}  // namespace quillet::updater
