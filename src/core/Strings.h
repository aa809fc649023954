// Small text helpers shared across subsystems.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// Without leading and trailing white space (space, tab, CR, LF, VT, FF).
std::string_view trimSpace(std::string_view text);
// Split on every `sep`; empty parts kept. An empty text gives one empty part.
std::vector<std::string_view> splitString(std::string_view text, char sep);
std::string joinStrings(const std::vector<std::string>& parts, std::string_view sep);
std::string toLower(std::string_view text);

// `text` as one word for a POSIX shell: inside single quotes, each ' written as '\''.
std::string shellQuote(std::string_view text);

// `text` as one shell word: as it is when it holds only characters no shell treats specially,
// else shellQuote(text).
std::string shellWord(std::string_view text);

}  // namespace quillet
