// Development mode: when the program runs from the build folder of its source checkout, the
// guardrail files are taken from that checkout's guardrails/ folder instead of the built-in copy,
// so edits show up without a rebuild.
//
// Only where the program itself lives decides this, never the working directory: a project the
// user cloned may well hold a CMakeLists.txt and a folder named guardrails, and must not get to
// replace the wrappers that stand between the AI tools and a permanent delete.
#pragma once

#include <string>

namespace quillet::guardrails {

// <checkout>/guardrails when `programDir` is a build folder, or a folder right inside one, whose
// CMakeCache.txt names <checkout> as its source (CMAKE_HOME_DIRECTORY), and <checkout> holds the
// build manifest CMakeLists.txt (any kind of entry) and a guardrails folder. Otherwise "".
std::string findLocalGuardrailsSourceDir(const std::string& programDir);

// The same for the running program (platform::programDir()).
std::string findLocalGuardrailsSourceDir();

}  // namespace quillet::guardrails
