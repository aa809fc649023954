// SHA-256 of a byte string or of a file's content (OpenSSL).
#pragma once

#include <string>
#include <string_view>

#include "core/Result.h"

namespace quillet::platform {

// The 32-byte digest as raw bytes.
std::string sha256(std::string_view bytes);

// The 32-byte digest of the file's content, read in pieces (files of any size).
// Errors: "open <path>: <reason>", "read <path>: <reason>".
Result<std::string> sha256OfFile(const std::string& path);

}  // namespace quillet::platform
