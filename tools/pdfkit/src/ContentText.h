// The built-in text extractor: the strings that a page's content stream shows with TJ and Tj,
// and the test for text that is not worth showing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pdfkit {

// One trimmed line per shown piece of text. In each line of the stream, every "[...] TJ" array
// gives the concatenation of its strings; a line without such an array gives each "(...) Tj"
// string as a piece. Escapes are decoded; bytes above 0x7F are read as Latin-1.
std::string textFromContent(std::string_view content);

// Empty after trimming, or fewer than half of the characters printable (code point 0x20 or
// above and below U+FFFD; malformed UTF-8 counts as unprintable).
bool isGarbage(std::string_view text);

// The number of characters (UTF-8 code points) in the text.
size_t codePointCount(std::string_view text);

}  // namespace pdfkit
