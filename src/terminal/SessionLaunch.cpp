/*
 * Builds the argv, the working folder and the environment a session's child is started with. The
 * argv and environment builders each pick a case by the last path element of the shell, so they
 * need the same shell string to agree. For bash and fish the wrappers are put in front through the
 * command line, while zsh relies on ZDOTDIR and other shells on ENV.
 */
#include "terminal/SessionLaunch.h"

#include "aitools/ClaudeCli.h"
#include "core/Home.h"
#include "core/Strings.h"

namespace quillet::terminal {

// A lone "/" survives the loop and then gives an empty result; "/usr/bin/fish/" gives "fish". The
// view points into the argument, which has to outlive it.
std::string_view lastPathElement(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

namespace {

// `text` as one fish word: fish's single quotes take \' and \\ as escapes.
std::string fishQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out += "'";
  return out;
}

bool isZshOrBash(std::string_view name) { return name == "zsh" || name == "bash"; }

}  // namespace

std::vector<std::string> buildSessionCommand(const std::string& shell, const std::string& startupCommand,
                                             const std::string& guardrailDir) {
  const std::string_view name = lastPathElement(shell);
  const bool hasStartup = !trimSpace(startupCommand).empty();
  // In bash and zsh the parentheses keep an `exit` or `cd` in the command away from the outer
  // shell, and `;` rather than `&&` lets exec run even after the command fails.
  const std::string subshell = "(" + startupCommand + "); exec " + shellQuote(shell);

  if (name == "bash" && !guardrailDir.empty()) {
    const std::string rc = guardrailDir + "/bash/bashrc";
    // bash reads --rcfile only as an interactive non-login shell, hence -i and no -l.
    if (!hasStartup) return {shell, "--rcfile", rc, "-i"};
    return {shell, "--rcfile", rc, "-ic", subshell + " --rcfile " + shellQuote(rc) + " -i"};
  }
  if (name == "fish" && !guardrailDir.empty()) {
    // Runs after fish's own configuration, before the command or the first prompt.
    const std::string wrappers = fishQuote(guardrailDir + "/bin");
    // Filtering the folder out of the old PATH avoids a second entry: with X as the wrapper
    // folder, /usr/bin X /bin becomes X /usr/bin /bin.
    std::string init = "set -gx PATH " + wrappers + " (string match -v -- " + wrappers + " $PATH)";
    if (!hasStartup) return {shell, "-l", "-C", init};
    return {shell, "-l", "-C", init, "-c", subshell + " -l"};
  }
  if (!hasStartup) return {shell, "-l"};
  return {shell, isZshOrBash(name) ? "-lic" : "-lc", subshell + " -l"};
}

std::string resolveSessionWorkDir(std::string_view workDir, std::string_view workspace) {
  if (auto w = trimSpace(workDir); !w.empty()) return std::string(w);
  if (auto w = trimSpace(workspace); !w.empty()) return std::string(w);
  return homeDir();
}

std::string guardrailDirOf(const std::string& home) { return home + "/.config/quillet/guardrails"; }

std::string guardrailBinDir(const std::string& home) { return guardrailDirOf(home) + "/bin"; }

EnvList buildSessionEnv(EnvList env, const std::string& shell, const std::string& zshDir,
                        const std::string& workspace, bool workspaceOnly, const std::string& home) {
  // The "=" ties the match to the whole name, so a variable whose name is merely longer stays.
  const std::string nested = std::string(aitools::claude::kNestedSessionVariable) + "=";
  for (auto it = env.begin(); it != env.end(); ++it) {
    if (it->starts_with(nested)) {
      env.erase(it);
      // erase() has invalidated the iterator, so the loop has to end here.
      break;
    }
  }
  setEnvValue(env, "TERM", "xterm-256color");
  setEnvValue(env, "COLORTERM", "truecolor");
  const std::string_view name = lastPathElement(shell);
  if (name == "zsh" && !zshDir.empty()) setEnvValue(env, "ZDOTDIR", zshDir);
  if (!home.empty() && !isZshOrBash(name) && name != "fish") {
    // POSIX shells read ENV once the login files have run: it puts the wrappers back in front.
    std::string userEnv = envValue(env, "ENV");
    if (!userEnv.empty()) setEnvValue(env, "__QUILLET_USER_ENV", userEnv);
    setEnvValue(env, "ENV", guardrailDirOf(home) + "/sh/env.sh");
  }
  if (!home.empty()) {
    // Every non-interactive bash of the session reads BASH_ENV, a login one after its profile
    // (which may set PATH outright): it puts the wrappers back in front.
    const std::string ours = guardrailDirOf(home) + "/bash/env.bash";
    // A value that is already ours was inherited from an enclosing session; saving it would
    // overwrite the user's real one.
    if (std::string user = envValue(env, "BASH_ENV"); !user.empty() && user != ours) {
      setEnvValue(env, "__QUILLET_USER_BASH_ENV", user);
    }
    setEnvValue(env, "BASH_ENV", ours);
  }
  if (!workspace.empty()) setEnvValue(env, "QUILLET_WORKSPACE", workspace);
  setEnvValue(env, "QUILLET_WORKSPACE_ONLY", workspaceOnly ? "1" : "0");
  setEnvValue(env, "QUILLET_SESSION", "1");
  if (!home.empty()) env = enrichCommandEnv(std::move(env), {guardrailBinDir(home)});
  return env;
}

}  // namespace quillet::terminal
