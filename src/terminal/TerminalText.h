// Text helpers for terminal output: whole characters only, and control sequences removed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::terminal {

bool isValidUTF8(std::string_view bytes);

// The length of the well-formed UTF-8 character at the start of `bytes` (its code point in
// `codePoint`), or 0 when it does not start with one.
size_t decodeUTF8(std::string_view bytes, uint32_t& codePoint);

// How many leading bytes of `bytes` do not end in the middle of a UTF-8 character. At most
// three trailing bytes are held back (the start of a character whose rest has not arrived).
size_t trimIncompleteUTF8(std::string_view bytes);

// "[104 195 169]": the bytes in decimal, for traces.
std::string decimalByteList(std::string_view bytes);

// Terminal output without control sequences: cursor-forward becomes one space; sequences with
// numeric parameters, operating-system commands ended by BEL and character-set selections go.
std::string stripANSI(std::string_view text);

// The printable words of terminal output with every escape sequence, control character and
// white space removed, so text whose words were placed by cursor movement compares equal to
// the same text written with spaces ("Yes,Itrustthisfolder").
std::string squeezedScreenText(std::string_view text);

}  // namespace quillet::terminal
