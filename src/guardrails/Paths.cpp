#include "guardrails/Paths.h"

#include <algorithm>
#include <mutex>

#include "aitools/ClaudeCli.h"
#include "guard/EntryProtocol.h"

namespace quillet::guardrails {

namespace {

std::mutex fallbackMu;
std::string& fallbackDir() {
  static std::string dir;
  return dir;
}

}  // namespace

std::string installedGuardrailDir(const std::string& home) { return home + "/.config/quillet/guardrails"; }

std::string guardrailDir(const std::string& home) {
  std::lock_guard lock(fallbackMu);
  return fallbackDir().empty() ? installedGuardrailDir(home) : fallbackDir();
}

void useGuardrailFallback(std::string dir) {
  std::lock_guard lock(fallbackMu);
  fallbackDir() = std::move(dir);
}

std::string wrapperDir(const std::string& home) { return guardrailDir(home) + "/bin"; }

bool workspaceOnlyFrom(std::string_view preference) { return preference != "false"; }

EnvList buildGuardedEnv(EnvList env, const GuardedLaunch& launch) {
  // A tool started from inside another Claude session would otherwise refuse to run.
  const std::string nested = std::string(aitools::claude::kNestedSessionVariable) + "=";
  if (auto it = std::ranges::find_if(env, [&](const std::string& e) { return e.starts_with(nested); });
      it != env.end()) {
    env.erase(it);
  }
  if (!launch.workspace.empty()) setEnvValue(env, "QUILLET_WORKSPACE", launch.workspace);
  setEnvValue(env, "QUILLET_WORKSPACE_ONLY", launch.workspaceOnly ? "1" : "0");
  setEnvValue(env, "QUILLET_SESSION", "1");
  if (launch.home.empty()) return env;
  // Every non-interactive bash of the tree reads BASH_ENV, a login one after its profile (which
  // may set PATH outright): it puts the wrappers back in front, then runs the user's own.
  const std::string ours = guardrailDir(launch.home) + "/bash/env.bash";
  if (std::string user = envValue(env, "BASH_ENV"); !user.empty() && user != ours) {
    setEnvValue(env, "__QUILLET_USER_BASH_ENV", user);
  }
  setEnvValue(env, "BASH_ENV", ours);
  // The shells' start-up files find the rest of the tree through it.
  setEnvValue(env, "QUILLET_GUARDRAILS_DIR", guardrailDir(launch.home));
  return enrichCommandEnv(std::move(env), {wrapperDir(launch.home)});
}

EnvList withGuardVariables(EnvList env, bool underGuard, const GuardEntry& entry) {
  auto put = [&env](std::string_view name, const std::string& value) {
    const std::string prefix = std::string(name) + "=";
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(prefix); });
    if (!value.empty()) env.push_back(prefix + value);
  };
  put(guard::entry::kGuardedVariable, underGuard ? "1" : "");
  put(guard::entry::kSocketVariable, entry.socket);
  put(guard::entry::kTabVariable, entry.socket.empty() ? "" : entry.tab);
  return env;
}

}  // namespace quillet::guardrails
