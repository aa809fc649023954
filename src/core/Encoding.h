// Byte encodings used on the wire and in identifiers.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

std::string hexLower(std::string_view bytes);
// URL-safe Base64 without padding.
std::string base64UrlUnpadded(std::string_view bytes);
// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~), for a
// value placed in a URL's query.
std::string percentEncode(std::string_view text);
// Compares without an early exit, for secrets.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace quillet
