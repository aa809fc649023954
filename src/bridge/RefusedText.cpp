#include "bridge/RefusedText.h"

#include "core/Strings.h"

namespace quillet::bridge {

namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  size_t pos() const { return pos_; }
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }

  void skipSpace() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }

  // Past one string, from its opening quote to the closing one; escapes are stepped over whole
  // enough that an escaped quote never ends it.
  bool skipString() {
    if (!take('"')) return false;
    while (!atEnd()) {
      const char c = text_[pos_++];
      if (c == '\\') {
        if (atEnd()) return false;
        ++pos_;
      } else if (c == '"') {
        return true;
      }
    }
    return false;
  }

  // Past one value of any kind. Brackets are only counted, not matched by kind: the parser has
  // already said the text is wrong, and only the message boundaries matter here.
  bool skipValue() {
    skipSpace();
    if (peek() == '"') return skipString();
    if (peek() == '{' || peek() == '[') {
      size_t depth = 0;
      while (!atEnd()) {
        const char c = peek();
        if (c == '"') {
          if (!skipString()) return false;
          continue;
        }
        ++pos_;
        if (c == '{' || c == '[') {
          ++depth;
        } else if (c == '}' || c == ']') {
          if (--depth == 0) return true;
        }
      }
      return false;
    }
    const size_t start = pos_;
    while (!atEnd()) {
      const char c = peek();
      if (c == ',' || c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\n' || c == '\r') break;
      ++pos_;
    }
    return pos_ > start;
  }

  std::string_view slice(size_t from) const { return text_.substr(from, pos_ - from); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<std::string_view> splitMessages(std::string_view text) {
  Scanner s(text);
  s.skipSpace();
  if (!s.take('[')) return {trimSpace(text)};
  std::vector<std::string_view> messages;
  s.skipSpace();
  if (s.take(']')) return messages;
  while (true) {
    s.skipSpace();
    const size_t start = s.pos();
    const bool whole = s.skipValue();
    s.skipSpace();
    if (whole && s.take(',')) {
      messages.push_back(trimSpace(text.substr(start, s.pos() - 1 - start)));
      continue;
    }
    if (whole && s.take(']')) {
      messages.push_back(trimSpace(text.substr(start, s.pos() - 1 - start)));
      return messages;
    }
    // The list does not go on as a list should: the rest is one last message.
    messages.push_back(trimSpace(text.substr(start)));
    return messages;
  }
}

std::optional<nlohmann::json> readId(std::string_view message) {
  Scanner s(message);
  s.skipSpace();
  if (!s.take('{')) return std::nullopt;
  while (true) {
    s.skipSpace();
    if (s.take('}')) return std::nullopt;
    const size_t keyStart = s.pos();
    if (!s.skipString()) return std::nullopt;
    const std::string_view key = s.slice(keyStart);
    s.skipSpace();
    if (!s.take(':')) return std::nullopt;
    s.skipSpace();
    const size_t valueStart = s.pos();
    if (!s.skipValue()) return std::nullopt;
    if (key == "\"id\"") {
      auto id = nlohmann::json::parse(s.slice(valueStart), nullptr, false);
      if (id.is_number() || id.is_string()) return id;
      return std::nullopt;
    }
    s.skipSpace();
    if (!s.take(',')) return std::nullopt;
  }
}

std::string parseProblem(std::string_view what) {
  // The parser's words: "[json.exception.parse_error.101] parse error at line 1, column 9:
  // syntax error while parsing value - <problem>; last read: '<text>'".
  std::string_view problem = what;
  if (auto cut = problem.find("; last read:"); cut != std::string_view::npos) problem = problem.substr(0, cut);
  if (auto dash = problem.find(" - "); dash != std::string_view::npos) {
    problem = problem.substr(dash + 3);
  } else if (auto colon = problem.find(": "); colon != std::string_view::npos) {
    problem = problem.substr(colon + 2);
  } else {
    return "not valid JSON";
  }
  return problem.empty() ? std::string("not valid JSON") : std::string(problem);
}

}  // namespace quillet::bridge
