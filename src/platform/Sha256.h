// SHA-256 of a byte string (OpenSSL).
#pragma once

#include <string>
#include <string_view>

namespace quillet::platform {

// The 32-byte digest as raw bytes.
std::string sha256(std::string_view bytes);

}  // namespace quillet::platform
