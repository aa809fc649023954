// Byte encodings used on the wire and in identifiers.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

std::string hexLower(std::string_view bytes);
// URL-safe Base64 without padding.
std::string base64UrlUnpadded(std::string_view bytes);
// Compares without an early exit, for secrets.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace quillet
