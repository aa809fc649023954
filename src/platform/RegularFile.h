// Reading a file that must be a plain file in the folder named: a link, a FIFO, a device or a
// folder under that name is refused without blocking (opening a FIFO for reading would wait for
// a writer) and without leaving the folder through a link.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "core/Result.h"

namespace quillet::platform {

// The whole file. A file larger than `maxBytes` is refused unread.
// Errors: "open <path>: <reason>", "<path>: not a regular file", "<path>: too large",
// "read <path>: <reason>".
Result<std::string> readRegularFile(const std::string& path,
                                    std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// True when `path` is a plain file (not a link) holding exactly `bytes`; false when it differs
// or cannot be read.
bool regularFileHolds(const std::string& path, std::string_view bytes);

}  // namespace quillet::platform
