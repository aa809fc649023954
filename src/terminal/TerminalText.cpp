/*
 * Handles raw terminal output at byte level: a strict UTF-8 decoder, validation and read-boundary
 * trimming built on it, and two strengths of escape-sequence removal. The functions share no
 * state; the patterns are compiled on first use and kept for later calls.
 */
#include "terminal/TerminalText.h"

#include <re2/re2.h>

namespace quillet::terminal {

// Returns the length of the first character, or 0 for empty, malformed or cut-off input, which
// leaves `codePoint` untouched. For E2 82 AC, `cp` goes 0x2, 0x82, 0x20AC and the result is 3.
size_t decodeUTF8(std::string_view s, uint32_t& codePoint) {
  if (s.empty()) return 0;
  auto c = static_cast<unsigned char>(s[0]);
  size_t need;
  uint32_t cp;
  if (c < 0x80) {
    codePoint = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (need >= s.size()) return 0;
  for (size_t k = 1; k <= need; ++k) {
    auto cc = static_cast<unsigned char>(s[k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Rejects overlong forms and surrogates that the lead byte let through: E0 80 80 decodes to 0,
  // ED A0 80 to 0xD800.
  if ((need == 2 && cp < 0x800) || (need == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  codePoint = cp;
  return need + 1;
}

bool isValidUTF8(std::string_view s) {
  uint32_t cp = 0;
  while (!s.empty()) {
    size_t len = decodeUTF8(s, cp);
    if (len == 0) return false;
    s.remove_prefix(len);
  }
  return true;
}

std::string decimalByteList(std::string_view bytes) {
  std::string out = "[";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return out + "]";
}

size_t trimIncompleteUTF8(std::string_view bytes) {
  const size_t n = bytes.size();
  if (n == 0) return 0;
  // The window may begin inside a character; the check then fails and the backward scan decides.
  if (isValidUTF8(bytes.substr(n > 4 ? n - 4 : 0))) return n;
  for (size_t d = 1; d <= 3 && d <= n; ++d) {
    auto c = static_cast<unsigned char>(bytes[n - d]);
    if (c < 0x80) return n;
    if (c <= 0xBF) continue;  // continuation byte: look further back
    size_t needs = c < 0xE0 ? 2 : (c >= 0xF0 ? 4 : 3);
    // For 61 E2 82 the lead E2 is found at d = 2 and needs 3 bytes, so 1 is returned and two bytes
    // are held back.
    return needs > d ? n - d : n;
  }
  return n;
}

std::string stripANSI(std::string_view text) {
  static const RE2 cursorForward("\\x1b\\[\\d*C");
  static const RE2 controls("\\x1b\\[[0-9;]*[A-Za-z]|\\x1b\\][^\\x07]*\\x07|\\x1b[()][0-9A-Za-z]");
  std::string out(text);
  // Has to run first: the next pattern also matches ESC[3C and would delete it, joining the words
  // it separates.
  RE2::GlobalReplace(&out, cursorForward, " ");
  RE2::GlobalReplace(&out, controls, "");
  return out;
}

std::string squeezedScreenText(std::string_view text) {
  // Every control sequence: CSI with any parameters and intermediates, OSC ended by BEL or by
  // ESC \, character-set selections, and the remaining two-byte escapes (ESC 7, ESC =, ...).
  static const RE2 sequences(
      "\\x1b\\[[0-?]*[ -/]*[@-~]|\\x1b\\][^\\x07\\x1b]*(?:\\x07|\\x1b\\\\)|\\x1b[()][0-9A-Za-z]|"
      "\\x1b[ -~]");
  std::string plain(text);
  RE2::GlobalReplace(&plain, sequences, "");
  std::string out;
  out.reserve(plain.size());
  for (char ch : plain) {
    auto c = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up are kept, so multi-byte characters stay whole.
    if (c <= 0x20 || c == 0x7f) continue;
    out.push_back(ch);
  }
  return out;
}

}  // namespace quillet::terminal
