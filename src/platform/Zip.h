// Unpacking a zip archive (libzip) into a folder, safely for archives from the network.
//
// Every entry lands under the destination: a name that climbs out with ".." (or names the
// destination itself) stops the extraction before anything is written for it; a leading "/" is
// joined under the destination like any other name. Nothing but plain folders and regular files
// is ever created (an entry stored as a link is written as a regular file), and no existing link
// is followed, so no entry can reach outside. Modes are normalised: 0755 for folders and for
// files with any execute bit, 0644 for everything else (no setuid, setgid or sticky bit, no
// unreadable file). The total unpacked size is capped, counted on the bytes actually written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/Result.h"

namespace quillet::platform {

struct ZipLimits {
  uint64_t maxTotalBytes = 1ULL << 30;
  uint64_t maxEntries = 100'000;
  // Called before each entry is written (tests stop the process there).
  std::function<void(std::string_view name)> beforeEntry = {};
};

// Errors: "open <archive>: <reason>", "illegal zip path: <name>", "archive too large: more
// than <n> bytes unpacked", "archive has too many entries", "read <name>: <reason>", and the
// file-system's own ("mkdir <path>: <reason>", "open <path>: <reason>", "write <path>: <reason>").
Status extractZip(const std::string& archive, const std::string& destination, const ZipLimits& limits = {});

}  // namespace quillet::platform
