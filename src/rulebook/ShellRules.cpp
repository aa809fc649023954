#include "rulebook/ShellRules.h"

#include "rulebook/Rulebook.h"

namespace quillet::rulebook {

std::string systemPathsScript() {
  std::string cases;
  for (auto dir : unprotectedInside()) {
    cases += "    " + std::string(dir) + "|" + std::string(dir) + "/*) return 1 ;;\n";
  }
  for (const auto& loc : protectedLocations()) {
    if (!(loc.audience & kHook)) continue;
    const std::string p(loc.path);
    cases += loc.anySuffix ? "    " + p + "*) return 0 ;;\n" : "    " + p + "|" + p + "/*) return 0 ;;\n";
  }
  return "# quillet: the protected-location test of the zsh and bash guardrail libraries, sourced by both.\n"
         "# Generated from the guardrails' rulebook when quillet is built; do not edit.\n"
         "# Succeeds when the path is a protected system location. Symbolic links are followed, so a\n"
         "# link into /etc counts as /etc.\n"
         "function __quillet_is_system_path {\n"
         "  [[ -n \"${ZSH_VERSION-}\" ]] && emulate -L zsh\n"
         "  local p=\"$1\" resolved\n"
         "  [[ \"$p\" == /* ]] || p=\"$PWD/$p\"\n"
         "  resolved=\"$(command realpath -- \"$p\" 2>/dev/null)\" || resolved=\"\"\n"
         "  [[ -n \"$resolved\" ]] || resolved=\"$p\"\n"
         "  case \"$resolved\" in\n" +
         cases +
         "  esac\n"
         "  return 1\n"
         "}\n";
}

}  // namespace quillet::rulebook
