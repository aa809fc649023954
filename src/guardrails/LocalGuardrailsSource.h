// Development mode: when the program runs from its source checkout, the guardrail files are
// taken from the checkout's guardrails/ folder instead of the built-in copy, so edits show up
// without a rebuild.
#pragma once

#include <string>

namespace quillet::guardrails {

// <cwd>/guardrails when the working directory is the source checkout: it holds the build
// manifest CMakeLists.txt (any kind of entry) and a guardrails folder. Otherwise, or when the
// working directory cannot be read, "".
std::string findLocalGuardrailsSourceDir();

// The same test for a given directory.
std::string findLocalGuardrailsSourceDir(const std::string& cwd);

}  // namespace quillet::guardrails
