// Text for the page written by hand where the general serialiser is too slow: terminal output is
// sent at hundreds of megabytes a second, as JSON strings or as plain UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

// Appends `text` as a quoted JSON string: `"` and `\` and control characters escaped, valid
// UTF-8 copied as it is, and what is not valid UTF-8 replaced by U+FFFD: one for each stray
// byte, one for each cut-short sequence. The result is what the JSON library writes for the
// same string.
void appendJsonString(std::string& out, std::string_view text);
// The same without the quotes. Pieces of text cut between whole UTF-8 sequences can be written
// one after another into one string.
void appendJsonStringBody(std::string& out, std::string_view text);
// Appends `text` with what is not valid UTF-8 replaced the same way, and nothing escaped.
void appendValidUtf8(std::string& out, std::string_view text);
// Whether `text` is valid UTF-8 throughout (appendValidUtf8 would copy it unchanged).
bool isValidUtf8(std::string_view text);

}  // namespace quillet
