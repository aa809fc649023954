/*
 * Pulls shown text out of a page's content stream by scanning for operands, without a full PDF
 * parser. The stream is cut at newlines, each line is searched for strings followed by TJ or Tj,
 * and the decoded, trimmed pieces are joined into UTF-8 text. Because each line is scanned alone,
 * an operand counts only when its operator stands on the same line. The garbage test and the
 * character count work on finished text and share no state with the scan.
 */
#include "ContentText.h"

#include <cctype>
#include <vector>

#include "core/Strings.h"

namespace pdfkit {
namespace {

// Writes one Latin-1 byte as UTF-8: 0xE9 becomes 0xC3 0xA9, since 0xE9 >> 6 is 3 and 0xE9 & 0x3F
// is 0x29.
void appendLatin1(std::string& out, unsigned char c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Reads the literal string starting at line[i] == '(' and leaves i after its closing ')'.
std::string readString(std::string_view line, size_t& i) {
  std::string out;
  int depth = 0;
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      char e = line[++i];
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        default:
          if (e >= '0' && e <= '7') {
            int value = 0;
            int digits = 0;
            while (digits < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7') {
              value = value * 8 + (line[i] - '0');
              ++i;
              ++digits;
            }
            // The digit loop stops one past the last digit, and the for loop's own ++i would then
            // skip a character. \101 gives 1*64 + 0*8 + 1 = 65, the letter A.
            --i;
            appendLatin1(out, static_cast<unsigned char>(value & 0xFF));
          } else {
            appendLatin1(out, static_cast<unsigned char>(e));  // \\ \( \) and anything else
          }
      }
      continue;
    }
    if (c == '(') {
      // Only the outermost parentheses are dropped; balanced inner ones are part of the text, so
      // (a(b)c) gives a(b)c.
      if (depth++ > 0) out += c;
      continue;
    }
    if (c == ')') {
      if (--depth == 0) {
        ++i;
        return out;
      }
      out += c;
      continue;
    }
    appendLatin1(out, static_cast<unsigned char>(c));
  }
  // The line ended before the string closed: what was read so far is returned, and i equals
  // line.size().
  return out;
}

// Whether the operator `op` follows position i, after white space.
bool operatorFollows(std::string_view line, size_t i, std::string_view op) {
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
  // substr throws when i is past the end, so callers must pass at most line.size().
  if (line.substr(i, op.size()) != op) return false;
  size_t after = i + op.size();
  return after >= line.size() || !std::isalnum(static_cast<unsigned char>(line[after]));
}

std::vector<std::string> piecesOfLine(std::string_view line) {
  std::vector<std::string> arrays, singles;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '[') {
      std::string joined;
      size_t j = i + 1;
      while (j < line.size() && line[j] != ']') {
        // A ']' inside a string does not end the array, because readString consumes the whole
        // string.
        if (line[j] == '(') {
          joined += readString(line, j);
        } else {
          ++j;
        }
      }
      if (j < line.size() && operatorFollows(line, j + 1, "TJ")) arrays.push_back(joined);
      i = j + 1;
    } else if (line[i] == '(') {
      std::string piece = readString(line, i);
      if (operatorFollows(line, i, "Tj")) singles.push_back(piece);
    } else {
      ++i;
    }
  }
  return arrays.empty() ? singles : arrays;
}

}  // namespace

std::string textFromContent(std::string_view content) {
  std::string out;
  for (auto line : quillet::splitString(content, '\n')) {
    for (const auto& piece : piecesOfLine(line)) {
      std::string_view trimmed = quillet::trimSpace(piece);
      if (trimmed.empty()) continue;
      if (!out.empty()) out += '\n';
      out += trimmed;
    }
  }
  return out;
}

bool isGarbage(std::string_view text) {
  if (quillet::trimSpace(text).empty()) return true;
  size_t total = 0, printable = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 || (c >> 4) == 0xE || (c >> 3) == 0x1E) {
      len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
      if (i + len <= text.size()) {
        cp = c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
          unsigned char cont = static_cast<unsigned char>(text[i + k]);
          if ((cont >> 6) != 0x2) {
            cp = 0xFFFD;
            // The byte that broke the sequence is not consumed, so the next round reads it as a
            // start byte.
            len = k;
            break;
          }
          cp = (cp << 6) | (cont & 0x3F);
        }
      } else {
        len = 1;
      }
    }
    ++total;
    if (cp >= 0x20 && cp < 0xFFFD) ++printable;
    i += len;
  }
  // Exactly half printable still passes: 1 of 2 gives 2 < 2, which is false.
  return printable * 2 < total;
}

size_t codePointCount(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace pdfkit
