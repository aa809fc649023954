// The fixed list of developer tools the guided setup manages, and the records the setup screens
// receive about them. The catalogue order is the order of checking, of display and of installing.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/SetupPlatform.h"

namespace quillet::setup {

// One row of the setup screens, also the payload of "setup:dep-status".
struct Dependency {
  std::string id;
  std::string name;
  std::string description;
  std::string status;   // "checking", "installed", "missing"; the installers add "installing", "failed"
  std::string version;  // left out of the JSON when empty
};

// The answer to "is everything ready", asked at launch.
struct DepsReadyStatus {
  bool ready = false;
  bool xcodeInstalled = false;
  std::vector<std::string> missing;  // catalogue order; null in JSON when empty
};

void to_json(nlohmann::json& j, const Dependency& d);
void to_json(nlohmann::json& j, const DepsReadyStatus& s);

// The ten tools, in catalogue order, each with status "" (not yet checked).
const std::vector<Dependency>& dependencyCatalog();
// The same rows with the platform's names and descriptions (ids and order never change).
std::vector<Dependency> dependencyCatalog(const platform::SetupPlatform& platform);

// The ids installed through Homebrew: they get the administrator password and are skipped when
// the Homebrew install failed.
const std::set<std::string>& brewDependencyIDs();

}  // namespace quillet::setup
