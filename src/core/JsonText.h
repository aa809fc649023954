// JSON text written by hand where the general serialiser is too slow: terminal output is sent
// as JSON strings at hundreds of megabytes a second.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

// Appends `text` as a quoted JSON string: `"` and `\` and control characters escaped, valid
// UTF-8 copied as it is, and what is not valid UTF-8 replaced by U+FFFD: one for each stray
// byte, one for each cut-short sequence. The result is what the JSON library writes for the
// same string.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace quillet
