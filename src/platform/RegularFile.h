// Reading a file that must be a plain file in the folder named: a link, a FIFO, a device or a
// folder under that name is refused without blocking (opening a FIFO for reading would wait for
// a writer) and without leaving the folder through a link.
#pragma once

#include <string>

#include "core/Result.h"

namespace quillet::platform {

// The whole file. Errors: "open <path>: <reason>", "<path>: not a regular file",
// "read <path>: <reason>".
Result<std::string> readRegularFile(const std::string& path);

}  // namespace quillet::platform
