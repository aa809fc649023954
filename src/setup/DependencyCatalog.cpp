#include "setup/DependencyCatalog.h"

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
  static const std::vector<Dependency> catalog = {
      {"homebrew", "Homebrew", "macOS package manager", "", ""},
      {"xcode-tools", "Xcode Command Line Tools", "Apple developer tools", "", ""},
      {"git", "Git", "Version control (for safety snapshots)", "", ""},
      {"go", "Go", "Build toolchain for bundled utilities", "", ""},
      {"node", "Node.js", "JavaScript runtime", "", ""},
      {"python", "Python", "Python 3.13+ runtime", "", ""},
      {"uv", "uv", "Fast Python package manager", "", ""},
      {"ripgrep", "ripgrep", "Fast code search", "", ""},
      {"jq", "jq", "JSON processing", "", ""},
      {"nerd-font", "JetBrains Mono Nerd Font", "Terminal font with icons", "", ""},
  };
  return catalog;
}

std::vector<Dependency> dependencyCatalog(const platform::SetupPlatform& platform) {
  std::vector<Dependency> rows = dependencyCatalog();
  for (auto& row : rows) {
    if (row.id == "xcode-tools") {
      row.name = platform.toolsName;
      row.description = platform.toolsDescription;
    } else if (row.id == "homebrew") {
      row.description = platform.homebrewDescription;
    }
  }
  return rows;
}

const std::set<std::string>& brewDependencyIDs() {
  static const std::set<std::string> ids = {"git", "go", "node", "python", "uv", "ripgrep", "jq", "nerd-font"};
  return ids;
}

}  // namespace quillet::setup
