// The running process's own environment and start-up facts.
#pragma once

#include <string>
#include <vector>

#include "core/Result.h"

namespace quillet::platform {

// Every "NAME=value" entry of the process's environment, in order.
std::vector<std::string> environmentList();

// The process's environment variable, or "" when unset.
std::string getEnv(const char* name);

// This computer's host name, or "" when it cannot be read.
std::string hostName();

// The folder that holds the running program, from the path it was started with (argv[0]);
// a relative path is resolved against the working directory at start, links are not
// resolved. "" when it cannot be determined. recordProgramPath must be called first thing in main.
void recordProgramPath(const char* argv0);
std::string programDir();

// The running program's file as the kernel knows it (/proc/self/exe): absolute, links resolved,
// the same wherever it was started from. Error: "readlink /proc/self/exe: <reason>".
Result<std::string> ownExecutablePath();

}  // namespace quillet::platform
