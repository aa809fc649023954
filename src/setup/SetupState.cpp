/*
 * Converts the setup record to and from its JSON text. Encoding writes fields in a fixed order and
 * leaves out empty ones; decoding starts from a default record and lets one reader per field fill
 * it in. A field left out by the encoder therefore comes back as its default, and one wrongly
 * typed field rejects the whole record.
 */
#include "setup/SetupState.h"

#include <nlohmann/json.hpp>

namespace quillet::setup {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Like the other readers here, returns false only for a wrong type. A missing or null key returns
// true and leaves `out` alone, so the default survives.
bool readBool(const json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

bool readString(const json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// A null element becomes an empty string, so ["claude", null] gives two entries. On a bad element
// `out` keeps what was already added; decodeSetupState drops the record then.
bool readStringList(const json& obj, const char* key, std::vector<std::string>& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
  for (const auto& v : *it) {
    if (v.is_null()) {
      out.emplace_back();
    } else if (v.is_string()) {
      out.push_back(v.get<std::string>());
    } else {
      return false;
    }
  }
  return true;
}

bool readStringMap(const json& obj, const char* key, std::map<std::string, std::string>& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_object()) return false;
  for (const auto& [k, v] : it->items()) {
    if (v.is_null()) {
      out[k] = "";
    } else if (v.is_string()) {
      out[k] = v.get<std::string>();
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string encodeSetupState(const SetupState& state) {
  // ordered_json keeps insertion order; plain json would sort the keys and put "aiTools" before
  // "completed".
  ordered_json out;
  out["completed"] = state.completed;
  if (!state.completedAt.empty()) out["completedAt"] = state.completedAt;
  if (!state.workspacePath.empty()) out["workspacePath"] = state.workspacePath;
  if (!state.aiTools.empty()) out["aiTools"] = state.aiTools;
  if (state.depsSkipped) out["depsSkipped"] = true;
  if (!state.preferences.empty()) {
    // std::map iterates in key order, so the object's members come out sorted.
    ordered_json prefs = ordered_json::object();
    for (const auto& [k, v] : state.preferences) prefs[k] = v;
    out["preferences"] = std::move(prefs);
  }
  // With the default handler dump() throws on invalid UTF-8.
  return out.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

Result<SetupState> decodeSetupState(std::string_view text) {
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return fail("malformed setup file: not valid JSON");
  SetupState state;
  // A file holding just `null` reads as an empty record, the same as {}.
  if (doc.is_null()) return state;
  if (!doc.is_object()) return fail("malformed setup file: not a JSON object");
  bool good = readBool(doc, "completed", state.completed) &&
              readString(doc, "completedAt", state.completedAt) &&
              readString(doc, "workspacePath", state.workspacePath) &&
              readStringList(doc, "aiTools", state.aiTools) &&
              readBool(doc, "depsSkipped", state.depsSkipped) &&
              readStringMap(doc, "preferences", state.preferences);
  if (!good) return fail("malformed setup file: a field has the wrong type");
  return state;
}

}  // namespace quillet::setup
