/*
 * Turns the setupTools() rows flagged for the setup screens into Dependency records, and writes
 * those records and the readiness answer as JSON. Two of the lists are built once, on first use,
 * and shared by reference; the platform form builds fresh rows on each call, since its text
 * depends on the argument.
 */
#include "setup/DependencyCatalog.h"

#include "setup/SetupTool.h"

namespace quillet::setup {

void to_json(nlohmann::json& j, const Dependency& d) {
  j = nlohmann::json{{"id", d.id}, {"name", d.name}, {"description", d.description}, {"status", d.status}};
  if (!d.version.empty()) j["version"] = d.version;
}

void to_json(nlohmann::json& j, const DepsReadyStatus& s) {
  j = nlohmann::json::object();
  j["ready"] = s.ready;
  j["xcodeInstalled"] = s.xcodeInstalled;
  j["missing"] = s.missing.empty() ? nlohmann::json(nullptr) : nlohmann::json(s.missing);
}

const std::vector<Dependency>& dependencyCatalog() {
  static const std::vector<Dependency> catalog = [] {
    std::vector<Dependency> rows;
    for (const auto& tool : setupTools()) {
      // The two empty strings fill status and version, by position.
      if (tool.onSetupScreens) rows.push_back({tool.id, tool.name, tool.description, "", ""});
    }
    return rows;
  }();
  return catalog;
}

std::vector<Dependency> dependencyCatalog(const platform::SetupPlatform& platform) {
  std::vector<Dependency> rows;
  for (const auto& tool : setupTools()) {
    if (!tool.onSetupScreens) continue;
    const SetupTool here = onPlatform(tool, platform);
    rows.push_back({here.id, here.name, here.description, "", ""});
  }
  return rows;
}

const std::set<std::string>& brewDependencyIDs() {
  static const std::set<std::string> ids = [] {
    std::set<std::string> out;
    for (const auto& tool : setupTools()) {
      // The onSetupScreens flag is not consulted here, so this set need not be a subset of the
      // catalogue.
      if (tool.throughHomebrew) out.insert(tool.id);
    }
    return out;
  }();
  return ids;
}

}  // namespace quillet::setup
