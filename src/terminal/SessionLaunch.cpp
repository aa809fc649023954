#include "terminal/SessionLaunch.h"

#include <cstdio>

#include "aitools/ClaudeCli.h"
#include "core/Home.h"
#include "core/Strings.h"
#include "terminal/TerminalText.h"

namespace quillet::terminal {

std::string_view lastPathElement(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string quoteString(std::string_view text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // Keep whole, valid characters; escape stray bytes.
      size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (len > 1 && i + len <= text.size() && isValidUTF8(text.substr(i, len))) {
        out.append(text.substr(i, len));
        i += len;
        continue;
      }
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
      ++i;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out += "\"";
  return out;
}

std::vector<std::string> buildSessionCommand(const std::string& shell,
                                             const std::string& startupCommand) {
  if (trimSpace(startupCommand).empty()) return {shell, "-l"};
  std::string script = "(" + startupCommand + "); exec " + quoteString(shell) + " -l";
  std::string_view name = lastPathElement(shell);
  std::string flag = (name == "zsh" || name == "bash") ? "-lic" : "-lc";
  return {shell, flag, script};
}

std::string resolveSessionWorkDir(std::string_view workDir, std::string_view workspace) {
  if (auto w = trimSpace(workDir); !w.empty()) return std::string(w);
  if (auto w = trimSpace(workspace); !w.empty()) return std::string(w);
  return homeDir();
}

std::string guardrailBinDir(const std::string& home) {
  return home + "/.config/quillet/guardrails/bin";
}

EnvList buildSessionEnv(EnvList env, const std::string& shell, const std::string& zshDir,
                        const std::string& workspace, bool workspaceOnly, const std::string& home) {
  const std::string nested = std::string(aitools::claude::kNestedSessionVariable) + "=";
  for (auto it = env.begin(); it != env.end(); ++it) {
    if (it->starts_with(nested)) {
      env.erase(it);
      break;
    }
  }
  setEnvValue(env, "TERM", "xterm-256color");
  setEnvValue(env, "COLORTERM", "truecolor");
  if (lastPathElement(shell) == "zsh" && !zshDir.empty()) setEnvValue(env, "ZDOTDIR", zshDir);
  if (!workspace.empty()) setEnvValue(env, "QUILLET_WORKSPACE", workspace);
  setEnvValue(env, "QUILLET_WORKSPACE_ONLY", workspaceOnly ? "1" : "0");
  setEnvValue(env, "QUILLET_SESSION", "1");
  if (!home.empty()) env = enrichCommandEnv(std::move(env), {guardrailBinDir(home)});
  return env;
}

}  // namespace quillet::terminal
