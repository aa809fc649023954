// The rulebook written out for the zsh and bash guardrail libraries: the text of
// system_paths.sh, generated at build time and installed in the guardrail tree.
#pragma once

#include <string>

namespace quillet::rulebook {

// A shell file, sourced by both libraries, defining `__quillet_is_system_path PATH`: succeeds
// when PATH (links followed) is a protected location for the hook's audience.
std::string systemPathsScript();

}  // namespace quillet::rulebook
