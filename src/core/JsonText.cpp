#include "core/JsonText.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace quillet {

namespace {

enum class Byte : uint8_t { Plain, Escape, Lead2, Lead3, Lead4, Invalid };

constexpr Byte classify(int b) {
  if (b < 0x20 || b == '"' || b == '\\') return Byte::Escape;
  if (b < 0x80) return Byte::Plain;
  if (b >= 0xC2 && b <= 0xDF) return Byte::Lead2;
  if (b >= 0xE0 && b <= 0xEF) return Byte::Lead3;
  if (b >= 0xF0 && b <= 0xF4) return Byte::Lead4;
  return Byte::Invalid;  // continuation bytes out of place, C0, C1, F5..FF
}

constexpr std::array<Byte, 256> makeTable() {
  std::array<Byte, 256> table{};
  for (int b = 0; b < 256; ++b) table[static_cast<size_t>(b)] = classify(b);
  return table;
}

constexpr std::array<Byte, 256> kTable = makeTable();
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How many bytes from text[i] (a lead byte) form one character: the whole valid sequence
// (`complete`), or else the longest start of one (at least the lead byte), which is replaced by
// one U+FFFD as a whole, as the JSON library and the Unicode standard's practice do.
struct Sequence {
  size_t length;
  bool complete;
};

Sequence sequenceAt(std::string_view text, size_t i, Byte kind) {
  const size_t expected = kind == Byte::Lead2 ? 2 : kind == Byte::Lead3 ? 3 : 4;
  const auto lead = static_cast<unsigned char>(text[i]);
  // The second byte's range depends on the lead: it rules out overlong forms, UTF-16
  // surrogates and code points above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  else if (lead == 0xED) high = 0x9F;
  else if (lead == 0xF0) low = 0x90;
  else if (lead == 0xF4) high = 0x8F;
  size_t n = 1;
  while (n < expected && i + n < text.size()) {
    const auto c = static_cast<unsigned char>(text[i + n]);
    if (c < low || c > high) break;
    low = 0x80;
    high = 0xBF;
    ++n;
  }
  return {n, n == expected};
}

void appendEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      constexpr char kHex[] = "0123456789abcdef";
      const char code[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(code, sizeof code);
    }
  }
}

// Whether any of the eight bytes in `word` needs a look: a byte of a multi-byte character, and
// when escaping, a control character, `"` or `\`. Plain ASCII, the bulk of terminal output,
// skips eight at a time.
template <bool kEscape>
bool needsLook(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  if constexpr (!kEscape) return (word & kHigh) != 0;
  const auto hasZero = [&](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  const uint64_t below20 = (word - kOnes * 0x20) & ~word & kHigh;
  return ((word & kHigh) | below20 | hasZero(word ^ (kOnes * '"')) | hasZero(word ^ (kOnes * '\\'))) != 0;
}

// The first byte from `i` on that needs a look (see needsLook), or text.size().
template <bool kEscape>
size_t skipPlain(std::string_view text, size_t i) {
  while (i + 8 <= text.size()) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (needsLook<kEscape>(word)) break;
    i += 8;
  }
  for (; i < text.size(); ++i) {
    const Byte kind = kTable[static_cast<unsigned char>(text[i])];
    if (kind != Byte::Plain && (kEscape || kind != Byte::Escape)) break;
  }
  return i;
}

// Copies `text` with what is not valid UTF-8 replaced, escaping for JSON when asked.
template <bool kEscape>
void appendText(std::string& out, std::string_view text) {
  size_t i = 0;
  size_t run = 0;  // start of the bytes not yet copied
  while ((i = skipPlain<kEscape>(text, i)) < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const Byte kind = kTable[c];
    size_t width = 1;
    if (kind != Byte::Escape && kind != Byte::Invalid) {
      const Sequence sequence = sequenceAt(text, i, kind);
      if (sequence.complete) {
        i += sequence.length;
        continue;
      }
      width = sequence.length;
    }
    out.append(text.data() + run, i - run);
    if (kind == Byte::Escape) appendEscape(out, c);
    else out += kReplacement;
    i += width;
    run = i;
  }
  out.append(text.data() + run, text.size() - run);
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  appendJsonStringBody(out, text);
  out += '"';
}

void appendJsonStringBody(std::string& out, std::string_view text) { appendText<true>(out, text); }

void appendValidUtf8(std::string& out, std::string_view text) { appendText<false>(out, text); }

bool isValidUtf8(std::string_view text) {
  size_t i = 0;
  while ((i = skipPlain<false>(text, i)) < text.size()) {
    const Byte kind = kTable[static_cast<unsigned char>(text[i])];
    if (kind == Byte::Invalid) return false;
    const Sequence sequence = sequenceAt(text, i, kind);
    if (!sequence.complete) return false;
    i += sequence.length;
  }
  return true;
}

}  // namespace quillet
