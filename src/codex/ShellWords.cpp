#include "codex/ShellWords.h"

#include <array>
#include <cctype>

namespace quillet::codex {

namespace {

bool isReserved(std::string_view w) {
  static constexpr std::array<std::string_view, 14> kWords = {
      "!", "{", "}", "if", "then", "else", "elif", "fi", "do", "done", "while", "until", "time", "in"};
  for (auto k : kWords) {
    if (w == k) return true;
  }
  return false;
}

class Splitter {
 public:
  Splitter(std::string_view text, std::vector<SimpleCommand>& out) : s_(text), out_(out) {}

  void run() {
    while (i_ < s_.size()) step();
    endCommand();
  }

 private:
  void step() {
    const char c = s_[i_];
    if (c == ' ' || c == '\t' || c == '\r') {
      endWord();
      ++i_;
    } else if (c == '\n' || c == ';' || c == '(' || c == ')') {
      endCommand();
      ++i_;
    } else if (c == '&') {
      // `&>` and `&>>` redirect both streams; everything else ends the command.
      if (i_ + 1 < s_.size() && s_[i_ + 1] == '>') {
        endWord();
        i_ += 2;
        if (i_ < s_.size() && s_[i_] == '>') ++i_;
        skipTarget_ = true;
      } else {
        endCommand();
        i_ += (i_ + 1 < s_.size() && s_[i_ + 1] == '&') ? 2 : 1;
      }
    } else if (c == '|') {
      endCommand();
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '|' || s_[i_] == '&')) ++i_;
    } else if ((c == '<' || c == '>') && i_ + 1 < s_.size() && s_[i_ + 1] == '(') {
      i_ += 2;
      nested(')');
    } else if (c == '<' || c == '>') {
      redirection();
    } else if (c == '#' && !inWord_) {
      while (i_ < s_.size() && s_[i_] != '\n') ++i_;
    } else if (c == '\\') {
      inWord_ = true;
      if (i_ + 1 < s_.size()) {
        if (s_[i_ + 1] != '\n') word_ += s_[i_ + 1];
        i_ += 2;
      } else {
        ++i_;
      }
    } else if (c == '\'') {
      inWord_ = true;
      const size_t end = s_.find('\'', i_ + 1);
      const size_t stop = end == std::string_view::npos ? s_.size() : end;
      word_.append(s_.substr(i_ + 1, stop - i_ - 1));
      i_ = end == std::string_view::npos ? s_.size() : end + 1;
    } else if (c == '"') {
      inWord_ = true;
      doubleQuoted();
    } else if (c == '$' && i_ + 1 < s_.size() && s_[i_ + 1] == '(') {
      inWord_ = true;
      word_ += "$(";
      i_ += 2;
      nested(')');
    } else if (c == '`') {
      inWord_ = true;
      ++i_;
      backquoted();
    } else if (std::isdigit(static_cast<unsigned char>(c)) && !inWord_ && redirectionAfterDigits()) {
      // `2>file`: the digits name a descriptor.
    } else {
      inWord_ = true;
      word_ += c;
      ++i_;
    }
  }

  bool redirectionAfterDigits() {
    size_t j = i_;
    while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j;
    if (j >= s_.size() || (s_[j] != '<' && s_[j] != '>')) return false;
    i_ = j;
    redirection();
    return true;
  }

  void redirection() {
    endWord();
    while (i_ < s_.size() && (s_[i_] == '<' || s_[i_] == '>')) ++i_;
    if (i_ < s_.size() && (s_[i_] == '&' || s_[i_] == '|')) ++i_;
    skipTarget_ = true;
  }

  void doubleQuoted() {
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"') {
      const char c = s_[i_];
      if (c == '\\' && i_ + 1 < s_.size()) {
        const char n = s_[i_ + 1];
        if (n == '"' || n == '\\' || n == '$' || n == '`') {
          word_ += n;
        } else if (n != '\n') {
          word_ += c;
          word_ += n;
        }
        i_ += 2;
      } else if (c == '$' && i_ + 1 < s_.size() && s_[i_ + 1] == '(') {
        word_ += "$(";
        i_ += 2;
        nested(')');
      } else if (c == '`') {
        ++i_;
        backquoted();
      } else {
        word_ += c;
        ++i_;
      }
    }
    if (i_ < s_.size()) ++i_;
  }

  // The text up to the matching `close`, read as a command line of its own.
  void nested(char close) {
    const size_t start = i_;
    int depth = 1;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '\\') {
        i_ += 2;
        continue;
      }
      if (c == '\'') {
        const size_t end = s_.find('\'', i_ + 1);
        i_ = end == std::string_view::npos ? s_.size() : end + 1;
        continue;
      }
      if (c == '(') ++depth;
      if (c == close && --depth == 0) break;
      ++i_;
    }
    const size_t stop = i_ < s_.size() ? i_ : s_.size();
    Splitter(s_.substr(start, stop - start), out_).run();
    if (i_ < s_.size()) ++i_;
  }

  void backquoted() {
    std::string inner;
    while (i_ < s_.size() && s_[i_] != '`') {
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
        inner += s_[i_ + 1];
        i_ += 2;
      } else {
        inner += s_[i_++];
      }
    }
    if (i_ < s_.size()) ++i_;
    Splitter(inner, out_).run();
  }

  void endWord() {
    if (!inWord_) return;
    if (skipTarget_) {
      skipTarget_ = false;
    } else if (!(current_.empty() && isReserved(word_))) {
      current_.push_back(std::move(word_));
    }
    word_.clear();
    inWord_ = false;
  }

  void endCommand() {
    endWord();
    skipTarget_ = false;
    if (!current_.empty()) out_.push_back(std::move(current_));
    current_.clear();
  }

  std::string_view s_;
  std::vector<SimpleCommand>& out_;
  size_t i_ = 0;
  std::string word_;
  bool inWord_ = false;
  bool skipTarget_ = false;
  SimpleCommand current_;
};

bool needsQuoting(std::string_view w) {
  if (w.empty()) return true;
  for (char c : w) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-_./=:,+@%^").find(c) != std::string_view::npos)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<SimpleCommand> splitCommandLine(std::string_view line) {
  std::vector<SimpleCommand> out;
  Splitter(line, out).run();
  return out;
}

std::string joinWords(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    if (!needsQuoting(w)) {
      out += w;
      continue;
    }
    out += '\'';
    for (char c : w) {
      if (c == '\'') {
        out += "'\\''";
      } else {
        out += c;
      }
    }
    out += '\'';
  }
  return out;
}

}  // namespace quillet::codex
