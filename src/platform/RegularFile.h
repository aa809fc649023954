// Reading a file that must be a plain file in the folder named: a link, a FIFO, a device or a
// folder under that name is refused without blocking (opening a FIFO for reading would wait for
// a writer) and without leaving the folder through a link.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

#include "core/Result.h"

namespace quillet::platform {

// The whole file. A file larger than `maxBytes` is refused unread.
// Errors: "open <path>: <reason>", "<path>: not a regular file", "<path>: too large",
// "read <path>: <reason>".
Result<std::string> readRegularFile(const std::string& path,
                                    std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

}  // namespace quillet::platform
