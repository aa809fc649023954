// Ed25519 signature checks (OpenSSL), for signed update manifests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::platform {

// Standard Base64 (padding optional, surrounding white space ignored) to bytes; nullopt when
// the text is not Base64.
std::optional<std::string> base64Decode(std::string_view text);

// True only when `signature` (64 raw bytes) is a valid Ed25519 signature of `message` by
// `publicKey` (32 raw bytes). Malformed keys or signatures are simply not valid.
bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature);

}  // namespace quillet::platform
