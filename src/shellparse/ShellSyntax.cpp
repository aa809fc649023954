/*
 * Reads shell command text into a flat list of simple commands, without running or expanding
 * anything. The parser descends recursively: lists hold pipelines, pipelines hold commands, and
 * words may hold substitutions whose commands join the same list. A command is added once its end
 * is reached, so those inside its words come before it. Backquoted text gets a parser of its own
 * that shares the output script and the here-document bodies. Those bodies are read at the next
 * newline and copied into their redirections when parsing is over.
 */
#include "shellparse/ShellSyntax.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <optional>

namespace quillet::shellparse {

namespace {

// Deep enough for any command a person or an AI writes; shallow enough that the recursion
// cannot exhaust the stack on hostile input.
constexpr int kMaxDepth = 100;

// A carriage return counts as a blank, so a line ending in CR LF does not leave the CR stuck to
// its last word.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// Characters that end an unquoted word.
bool endsWord(char c) {
  return isBlank(c) || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '<' ||
         c == '>';
}

// Words that parseSimple steps over to find a command right behind them: in `if true; then rm x;
// fi` only `true` and `rm x` are recorded. `for`, `select`, `case`, `function` and `[[` are not
// listed because parseSimple handles them separately.
bool isReserved(std::string_view w) {
  static constexpr std::array<std::string_view, 11> kWords = {"!", "{", "}", "if", "then", "else",
                                                              "elif", "fi", "do", "done", "while"};
  for (auto k : kWords) {
    if (w == k) return true;
  }
  return w == "until" || w == "coproc";
}

// True for `a=1`, `a+=1` and `a[i]=1`. The name and the `=` must lie in an unquoted first part, so
// `"a"=1` and `$a=1` are ordinary words, while the value may run on into later parts, as in `a="x
// y"`.
bool isAssignmentWord(const Word& w) {
  if (w.parts.empty() || w.parts[0].kind != WordPart::Kind::Literal || w.parts[0].quoted) return false;
  const std::string& t = w.parts[0].text;
  if (t.empty() || !isNameStart(t[0])) return false;
  size_t i = 1;
  while (i < t.size() && isNameChar(t[i])) ++i;
  if (i < t.size() && t[i] == '[') {
    const size_t close = t.find(']', i);
    if (close == std::string::npos) return false;
    i = close + 1;
  }
  if (i < t.size() && t[i] == '+') ++i;
  return i < t.size() && t[i] == '=';
}

// A here-document whose operator has been read but whose body, which starts after the current
// line, has not. `slot` is the body's index in the shared list.
struct PendingBody {
  std::string delimiter;
  bool stripTabs = false;
  int slot = 0;
};

// One pass over one text, with i_ as its cursor. A reader that fails ends the whole parse, so
// error paths need not restore scope_, depth_ or the other state.
class Parser {
 public:
  // The text is only viewed and must outlive the parser. The three numbers continue the outer
  // parser's counts when backquoted text gets its own parser.
  Parser(std::string_view text, Script& out, std::vector<std::string>& bodies, int nesting, int depth, int scope)
      : s_(text), out_(out), bodies_(bodies), nesting_(nesting), depth_(depth), scope_(scope) {}

  Status parseAll() {
    if (auto r = parseList(0); !r) return r;
    readBodies();
    return ok();
  }

 private:
  // ---- lists and pipelines ----

  // Commands until the end of the text, or the `closer` that ends this list (consumed).
  Status parseList(char closer) {
    // A `(` or `$(` costs one level and a backquote two, since its parser starts at depth_ + 1 and
    // then opens a list itself. The 101st level fails.
    if (++depth_ > kMaxDepth) return fail("nested too deeply");
    while (true) {
      skipBlanks();
      if (i_ >= s_.size()) {
        if (closer) return fail(nesting_ > 0 || substitution_ ? "unterminated substitution" : "unbalanced parentheses");
        break;
      }
      const char c = s_[i_];
      if (c == '#') {
        skipComment();
      } else if (c == '\n') {
        ++i_;
        readBodies();
      } else if (c == ';') {
        if (caseItems_ > 0 && (peek(1) == ';' || peek(1) == '&')) break;  // the end of a case item
        ++i_;
        if (peek(0) == '&') ++i_;
      } else if ((c == '&' && peek(1) != '>') || c == '|') {
        ++i_;
        if (peek(0) == c || (c == '|' && peek(0) == '&')) ++i_;
      } else if (c == ')') {
        if (closer != ')') {
          if (caseItems_ > 0) break;
          return fail("unbalanced parentheses");
        }
        ++i_;
        break;
      } else {
        if (caseItems_ > 0 && atWord("esac")) break;
        if (auto r = parsePipeline(); !r) return r;
      }
    }
    --depth_;
    return ok();
  }

  int newScope(int parent) {
    out_.scopeParent.push_back(parent);
    return static_cast<int>(out_.scopeParent.size()) - 1;
  }

  // Whether this is a pipeline is known only after its first command, so that command gets a scope
  // of its own beforehand. For a top-level `echo $(date)` the stage is scope 1 and the
  // substitution is scope 2 with parent 1; as no `|` follows, echo moves to scope 0 and scope 2
  // gets parent 0. In `a | b` the stages keep scopes 1 and 2, both under 0.
  Status parsePipeline() {
    const int parent = scope_;
    const size_t first = out_.commands.size();
    const int stage = newScope(parent);
    scope_ = stage;
    if (auto r = parseCommand(); !r) return r;
    skipBlanks();
    const bool pipeline = peek(0) == '|' && peek(1) != '|';
    if (!pipeline) {
      // One command: it runs in the scope around it after all.
      for (size_t k = first; k < out_.commands.size(); ++k) {
        if (out_.commands[k].scope == stage) out_.commands[k].scope = parent;
      }
      for (auto& p : out_.scopeParent) {
        if (p == stage) p = parent;
      }
    }
    while (peek(0) == '|' && peek(1) != '|') {
      i_ += peek(1) == '&' ? 2 : 1;
      skipBlanksAndNewlines();
      scope_ = newScope(parent);
      if (auto r = parseCommand(); !r) return r;
      skipBlanks();
    }
    if (pipeline) {
      // This also marks the commands of substitutions and subshells inside the stages, as they
      // were added after `first`.
      for (size_t k = first; k < out_.commands.size(); ++k) out_.commands[k].inPipeline = true;
    }
    scope_ = parent;
    return ok();
  }

  Status parseCommand() {
    skipBlanks();
    if (peek(0) == '(' && peek(1) == '(') {
      // An arithmetic command: no program runs.
      i_ += 2;
      if (!skipBalanced('(', ')', 2)) return fail("unbalanced parentheses");
      return parseTrailingRedirections(i_);
    }
    if (peek(0) == '(') {
      // The subshell's scope ends at its `)`. Redirections after it belong to the scope around it,
      // in a command that begins at the `(`.
      const size_t start = i_++;
      const int saved = scope_;
      scope_ = newScope(saved);
      if (auto r = parseList(')'); !r) return r;
      scope_ = saved;
      return parseTrailingRedirections(start);
    }
    return parseSimple();
  }

  // `( … ) > file`, `{ …; } 2>&1`: redirections of a compound command, kept as a command of
  // their own with no words.
  Status parseTrailingRedirections(size_t start) {
    SimpleCommand cmd = newCommand(start);
    while (true) {
      skipBlanks();
      auto r = tryRedirection(cmd);
      if (!r) return std::unexpected(r.error());
      if (!*r) break;
    }
    if (!cmd.redirections.empty()) {
      cmd.end = i_;
      out_.commands.push_back(std::move(cmd));
    }
    return ok();
  }

  SimpleCommand newCommand(size_t start) {
    SimpleCommand cmd;
    cmd.scope = scope_;
    cmd.nesting = nesting_;
    cmd.begin = start;
    return cmd;
  }

  // ---- simple commands ----

  Status parseSimple() {
    // atStart stays true until the first real word, so reserved words can follow one another, as
    // in `if ! cmd`. Nothing is recorded when the command ends without words, assignments or
    // redirections, as after `fi`.
    SimpleCommand cmd = newCommand(i_);
    bool atStart = true;
    size_t end = i_;  // after the last word or redirection: a comment is not part of it
    while (true) {
      if (!cmd.words.empty() || !cmd.assignments.empty() || !cmd.redirections.empty()) end = i_;
      skipBlanks();
      if (i_ >= s_.size()) break;
      const char c = s_[i_];
      if (c == '#') {
        skipComment();
        break;
      }
      if (c == '\n' || c == ';' || c == '|' || c == ')') break;
      if (c == '&' && peek(1) != '>') break;
      if (atStart && c == '(' && cmd.words.empty() && cmd.assignments.empty() && cmd.redirections.empty()) {
        return parseCommand();  // after a reserved word: `if ( … )`, `! ( … )`
      }
      // Tried before readWord, which would take the `2` of `2>err` for a word.
      auto redirected = tryRedirection(cmd);
      if (!redirected) return std::unexpected(redirected.error());
      if (*redirected) continue;
      if (c == '(') {
        // `name ( )`: a function definition; the body follows as a command of its own.
        if (cmd.words.size() == 1 && isFunctionParens()) {
          // Dropping the name keeps `f` in `f() { …; }` from being recorded as a command. The
          // body's commands are recorded, though they run only once the function is called.
          cmd.words.clear();
          atStart = true;
          continue;
        }
        return fail("unbalanced parentheses");
      }
      if (atStart && cmd.words.empty() && cmd.assignments.empty() && cmd.redirections.empty()) {
        if (caseItems_ > 0 && atWord("esac")) break;
        const size_t wordStart = i_;
        auto word = readWord();
        if (!word) return std::unexpected(word.error());
        // A quoted or escaped keyword is an ordinary command name to the shell, so only a plain
        // word can match: `"if"` and `\if` both give an empty text here.
        const std::string text = word->isPlain() ? word->text() : std::string();
        if (isReserved(text)) {
          cmd.begin = i_;
          continue;
        }
        if (text == "function") {
          skipBlanks();
          if (auto name = readWord(); !name) return std::unexpected(name.error());
          skipBlanks();
          if (peek(0) == '(') isFunctionParens();
          cmd.begin = i_;
          continue;
        }
        if (text == "for" || text == "select") return parseFor(wordStart);
        if (text == "case") return parseCase();
        if (text == "[[") return parseTest(std::move(cmd), std::move(*word));
        if (isAssignmentWord(*word)) {
          cmd.assignments.push_back(std::move(*word));
          continue;
        }
        atStart = false;
        cmd.words.push_back(std::move(*word));
        continue;
      }
      auto word = readWord();
      if (!word) return std::unexpected(word.error());
      // Assignments count only ahead of the first word: `A=1 make B=2` has one assignment and the
      // words `make` and `B=2`.
      if (cmd.words.empty() && isAssignmentWord(*word)) {
        cmd.assignments.push_back(std::move(*word));
      } else {
        atStart = false;
        cmd.words.push_back(std::move(*word));
      }
    }
    cmd.end = std::max(end, cmd.begin);
    if (!cmd.words.empty() || !cmd.assignments.empty() || !cmd.redirections.empty()) {
      out_.commands.push_back(std::move(cmd));
    }
    return ok();
  }

  // Consumes `(`, blanks and `)` together, or leaves i_ where it was so that the caller can still
  // deal with the `(`.
  bool isFunctionParens() {
    size_t j = i_;
    if (j >= s_.size() || s_[j] != '(') return false;
    ++j;
    while (j < s_.size() && isBlank(s_[j])) ++j;
    if (j >= s_.size() || s_[j] != ')') return false;
    i_ = j + 1;
    return true;
  }

  // `for NAME [in WORDS]` up to the `;` or newline before `do`.
  Status parseFor(size_t start) {
    // `for f in a b; do rm $f; done` becomes a loop command with the words `f`, `a` and `b`. The
    // `;` is left to parseList, which then reads `do rm $f` as a command behind a reserved word.
    SimpleCommand loop = newCommand(start);
    loop.kind = SimpleCommand::Kind::ForLoop;
    skipBlanks();
    if (peek(0) == '(' && peek(1) == '(') {
      // for (( … )): arithmetic only.
      i_ += 2;
      if (!skipBalanced('(', ')', 2)) return fail("unbalanced parentheses");
      return ok();
    }
    auto name = readWord();
    if (!name) return std::unexpected(name.error());
    loop.words.push_back(std::move(*name));
    skipBlanksAndNewlines();
    if (atWord("in")) {
      i_ += 2;
      while (true) {
        skipBlanks();
        if (i_ >= s_.size() || s_[i_] == ';' || s_[i_] == '\n' || s_[i_] == '#') break;
        if (endsWord(s_[i_])) return fail("unbalanced parentheses");
        auto w = readWord();
        if (!w) return std::unexpected(w.error());
        loop.words.push_back(std::move(*w));
      }
    } else {
      // Without `in` the loop walks the positional parameters.
      Word all;
      all.parts.push_back({WordPart::Kind::Parameter, "@", true});
      all.raw = "\"$@\"";
      loop.words.push_back(std::move(all));
    }
    loop.end = i_;
    out_.commands.push_back(std::move(loop));
    return ok();
  }

  // No command records the case itself. While caseItems_ is above zero, parseList also ends at
  // `;;`, `;&`, `esac` or a `)` it did not open, which is how an item's commands stop. `case $x in
  // a|b) ls;; esac` records just `ls`.
  Status parseCase() {
    skipBlanks();
    auto word = readWord();
    if (!word) return std::unexpected(word.error());
    // The subject is expanded like any word: substitutions in it run.
    skipBlanksAndNewlines();
    if (!atWord("in")) return fail("unbalanced parentheses");
    i_ += 2;
    ++caseItems_;
    while (true) {
      skipBlanksAndNewlines();
      if (peek(0) == '#') {
        skipComment();
        continue;
      }
      if (i_ >= s_.size()) break;  // the shell reports the missing esac; nothing more runs
      if (atWord("esac")) {
        i_ += 4;
        break;
      }
      if (peek(0) == '(') ++i_;
      // Patterns up to the `)`.
      while (true) {
        skipBlanks();
        if (i_ >= s_.size()) return fail("unbalanced parentheses");
        if (s_[i_] == ')') {
          ++i_;
          break;
        }
        if (s_[i_] == '|') {
          ++i_;
          continue;
        }
        auto pattern = readWord();
        if (!pattern) return std::unexpected(pattern.error());
        // An empty word means a character that no pattern starts with, such as `&`; without this
        // check the loop would stay on it forever.
        if (pattern->raw.empty()) return fail("unbalanced parentheses");
      }
      if (auto r = parseList(0); !r) return r;
      if (peek(0) == ';' && peek(1) == ';') i_ += peek(2) == '&' ? 3 : 2;
      if (peek(0) == ';' && peek(1) == '&') i_ += 2;
    }
    --caseItems_;
    return ok();
  }

  // `[[ … ]]`: its operators are not the command line's; only what its words run matters.
  Status parseTest(SimpleCommand cmd, Word open) {
    // Operators between the words are dropped: `[[ -f $a && $b < c ]]` gives `[[`, `-f`, `$a`,
    // `$b`, `c` and `]]`. Only an unquoted `]]` closes the test.
    cmd.words.push_back(std::move(open));
    while (true) {
      skipBlanksAndNewlines();
      if (i_ >= s_.size()) return fail("unbalanced parentheses");
      const char c = s_[i_];
      if (c == '(' || c == ')' || c == '<' || c == '>' || c == '!' || c == '&' || c == '|') {
        ++i_;
        continue;
      }
      const size_t before = i_;
      auto w = readWord();
      if (!w) return std::unexpected(w.error());
      // A character no word starts with (`;` here) is passed over, or the loop would never end.
      if (i_ == before) {
        ++i_;
        continue;
      }
      const bool close = w->isPlain() && w->text() == "]]";
      cmd.words.push_back(std::move(*w));
      if (close) break;
    }
    cmd.end = i_;
    out_.commands.push_back(std::move(cmd));
    return ok();
  }

  // ---- redirections ----

  // A redirection at i_, if there is one; added to `cmd`.
  Result<bool> tryRedirection(SimpleCommand& cmd) {
    // The answer is false, with i_ unmoved, when no redirection starts here, so the caller can
    // read the text as a word. An error means a redirection whose target cannot be read. fd stays
    // -1 when no number is written.
    size_t j = i_;
    int fd = -1;
    if (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) {
      size_t k = j;
      while (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) ++k;
      if (k >= s_.size() || (s_[k] != '<' && s_[k] != '>')) return false;
      // At most six digits are converted, so std::stoi cannot overflow on a long run; `2>` gives
      // 2.
      fd = std::stoi(std::string(s_.substr(j, std::min<size_t>(k - j, 6))));
      j = k;
    } else if (j < s_.size() && s_[j] == '{') {
      // {varname}>file: the shell picks the descriptor.
      size_t k = j + 1;
      while (k < s_.size() && isNameChar(s_[k])) ++k;
      if (k + 1 >= s_.size() || s_[k] != '}' || (s_[k + 1] != '<' && s_[k + 1] != '>') || k == j + 1) return false;
      j = k + 1;
    }
    if (j >= s_.size()) return false;
    // The first match wins, so longer operators stand before those they begin with. With `<` ahead
    // of `<<-`, a here-document would read as an input file.
    static constexpr std::array<std::string_view, 12> kOps = {"&>>", "<<<", "<<-", "&>", ">>", ">|", "<>",
                                                              ">&",  "<&",  "<<",  "<",  ">"};
    std::string_view op;
    for (auto candidate : kOps) {
      if (s_.substr(j).starts_with(candidate)) {
        op = candidate;
        break;
      }
    }
    if (op.empty()) return false;
    // `<(…)` and `>(…)` are words (process substitutions), not redirections.
    if ((op == "<" || op == ">") && j + 1 < s_.size() && s_[j + 1] == '(') return false;
    i_ = j + op.size();
    skipBlanks();
    auto target = readWord();
    if (!target) return std::unexpected(target.error());
    if (target->raw.empty()) return fail("unreadable redirection");
    Redirection r;
    r.fd = fd;
    r.op = std::string(op);
    r.target = std::move(*target);
    if (op == "<<" || op == "<<-") {
      // One quoted part anywhere in the delimiter turns expansion of the body off, as in `<<'EOF'`
      // or `<<E"O"F`. The delimiter is compared without its quotes.
      bool quoted = false;
      for (const auto& p : r.target.parts) quoted = quoted || p.quoted;
      r.bodyExpands = !quoted;
      // The body arrives later, usually after this command has been moved into the script, so the
      // redirection keeps an index into bodies_ instead of the text.
      r.bodySlot = static_cast<int>(bodies_.size());
      bodies_.emplace_back();
      pending_.push_back({r.target.text(), op == "<<-", r.bodySlot});
    }
    cmd.redirections.push_back(std::move(r));
    return true;
  }

  // i_ must be at the start of a line or the end of the text. Bodies follow one another in the
  // order of their operators, and the delimiter's line is consumed but not kept. After `<<-E`, the
  // lines `\tx` and `\tE` give the body `x` plus a newline. Without a delimiter line the body runs
  // to the end of the text.
  void readBodies() {
    for (const auto& p : pending_) {
      std::string body;
      while (i_ < s_.size()) {
        size_t eol = s_.find('\n', i_);
        const size_t stop = eol == std::string_view::npos ? s_.size() : eol;
        std::string_view line = s_.substr(i_, stop - i_);
        i_ = eol == std::string_view::npos ? s_.size() : eol + 1;
        std::string_view compared = line;
        if (p.stripTabs) {
          while (!compared.empty() && compared.front() == '\t') compared.remove_prefix(1);
        }
        if (compared == p.delimiter) break;
        body.append(p.stripTabs ? compared : line);
        body += '\n';
      }
      bodies_[static_cast<size_t>(p.slot)] = std::move(body);
    }
    pending_.clear();
  }

  // ---- words ----

  Result<Word> readWord() {
    // A word is split wherever quoting changes or an expansion begins: `a"b$c"d` gives the literal
    // `a`, the quoted literal `b`, the quoted parameter `c` and the literal `d`. If the first
    // character already ends a word, the result is an empty word and i_ does not move.
    Word w;
    w.begin = i_;
    std::string literal;
    auto flush = [&](bool quoted) {
      if (!literal.empty()) w.parts.push_back({WordPart::Kind::Literal, std::move(literal), quoted});
      literal.clear();
    };
    while (i_ < s_.size()) {
      const char c = s_[i_];
      // This comes ahead of the endsWord test, for which `<` and `>` would end the word.
      if ((c == '<' || c == '>') && peek(1) == '(' ) {
        flush(false);
        i_ += 2;
        if (auto r = nestedCommands(); !r) return std::unexpected(r.error());
        w.parts.push_back({WordPart::Kind::Substitution, "", false});
        continue;
      }
      if (c == '(' && !literal.empty() && std::string_view("@!+*?").find(literal.back()) != std::string_view::npos) {
        // An extended pattern such as !(keep): part of the word.
        const size_t start = i_++;
        if (!skipBalanced('(', ')', 1)) return fail("unbalanced parentheses");
        literal.append(s_.substr(start, i_ - start));
        continue;
      }
      if (c == '(' && isAssignmentWord(Word{{{WordPart::Kind::Literal, literal, false}}, {}, 0, 0}) &&
          literal.back() == '=') {
        // NAME=(a b c): an array.
        flush(false);
        ++i_;
        if (!skipBalanced('(', ')', 1)) return fail("unbalanced parentheses");
        w.parts.push_back({WordPart::Kind::Substitution, "", false});
        continue;
      }
      if (endsWord(c)) break;
      if (c == '\\') {
        if (peek(1) == '\n') {
          i_ += 2;
          continue;
        }
        flush(false);
        // A backslash that ends the text stands for itself, as in the shell.
        if (i_ + 1 < s_.size()) {
          // The escaped character becomes a quoted part of its own, so `r\m` is the parts `r` and
          // `m`, while text() still gives `rm`.
          w.parts.push_back({WordPart::Kind::Literal, std::string(1, s_[i_ + 1]), true});
          i_ += 2;
        } else {
          w.parts.push_back({WordPart::Kind::Literal, "\\", true});
          ++i_;
        }
        continue;
      }
      if (c == '\'') {
        flush(false);
        const size_t end = s_.find('\'', i_ + 1);
        if (end == std::string_view::npos) return fail("unbalanced quotes");
        w.parts.push_back({WordPart::Kind::Literal, std::string(s_.substr(i_ + 1, end - i_ - 1)), true});
        i_ = end + 1;
        continue;
      }
      if (c == '"') {
        flush(false);
        if (auto r = doubleQuoted(w); !r) return std::unexpected(r.error());
        continue;
      }
      if (c == '$' && peek(1) == '\'') {
        flush(false);
        auto text = ansiQuoted();
        if (!text) return std::unexpected(text.error());
        w.parts.push_back({WordPart::Kind::Literal, std::move(*text), true});
        continue;
      }
      if (c == '$' && peek(1) == '"') {
        flush(false);
        ++i_;
        continue;  // a translated string reads as a double-quoted one
      }
      if (c == '$' || c == '`') {
        auto part = dollar(false);
        if (!part) return std::unexpected(part.error());
        // When dollar() finds nothing, i_ has not moved and the lone `$` joins the literal below.
        if (part->has_value()) {
          flush(false);
          w.parts.push_back(std::move(**part));
          continue;
        }
      }
      literal += c;
      ++i_;
    }
    flush(false);
    w.end = i_;
    // The source as typed, quotes included. It is empty only when nothing was consumed, which is
    // how callers tell a missing word from `""`.
    w.raw = std::string(s_.substr(w.begin, w.end - w.begin));
    return w;
  }

  // Starts at the opening quote and adds its parts to `w`. A backslash is removed only before `"`,
  // `\`, `$` and a backquote; before a newline both vanish, and otherwise both stay, so `"\d"`
  // keeps two characters.
  Status doubleQuoted(Word& w) {
    ++i_;
    const size_t before = w.parts.size();
    std::string literal;
    auto flush = [&] {
      if (!literal.empty()) w.parts.push_back({WordPart::Kind::Literal, std::move(literal), true});
      literal.clear();
    };
    while (true) {
      if (i_ >= s_.size()) return fail("unbalanced quotes");
      const char c = s_[i_];
      if (c == '"') {
        ++i_;
        break;
      }
      if (c == '\\' && i_ + 1 < s_.size()) {
        const char n = s_[i_ + 1];
        if (n == '"' || n == '\\' || n == '$' || n == '`') {
          literal += n;
        } else if (n != '\n') {
          literal += c;
          literal += n;
        }
        i_ += 2;
        continue;
      }
      if (c == '$' || c == '`') {
        auto part = dollar(true);
        if (!part) return std::unexpected(part.error());
        if (part->has_value()) {
          flush();
          w.parts.push_back(std::move(**part));
          continue;
        }
      }
      literal += c;
      ++i_;
    }
    flush();
    // An empty "" still makes a word.
    if (w.parts.size() == before) w.parts.push_back({WordPart::Kind::Literal, "", true});
    return ok();
  }

  // Reads `$'…'` with i_ at the `$`. Numeric escapes take up to two hex or three octal digits:
  // `\x41` is 4 * 16 + 1 = 65 and `\101` is (1 * 8 + 0) * 8 + 1 = 65, both `A`.
  Result<std::string> ansiQuoted() {
    i_ += 2;
    std::string out;
    while (true) {
      if (i_ >= s_.size()) return fail("unbalanced quotes");
      const char c = s_[i_];
      if (c == '\'') {
        ++i_;
        return out;
      }
      if (c != '\\' || i_ + 1 >= s_.size()) {
        out += c;
        ++i_;
        continue;
      }
      const char n = s_[i_ + 1];
      i_ += 2;
      switch (n) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'e': case 'E': out += '\x1b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case 'x': {
          int value = 0, digits = 0;
          while (digits < 2 && i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
            value = value * 16 + std::stoi(std::string(1, s_[i_]), nullptr, 16);
            ++i_;
            ++digits;
          }
          out += static_cast<char>(value);
          break;
        }
        default:
          if (n >= '0' && n <= '7') {
            int value = n - '0', digits = 1;
            while (digits < 3 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7') {
              value = value * 8 + (s_[i_] - '0');
              ++i_;
              ++digits;
            }
            out += static_cast<char>(value);
          } else {
            out += n;  // \\ \' \" and unknown escapes
          }
      }
    }
  }

  // At `$` or a backquote: a parameter or a substitution, or nothing (a lone `$`).
  Result<std::optional<WordPart>> dollar(bool quoted) {
    // i_ moves only when a part is found or an error returned. A bare name becomes a Parameter;
    // what has to be evaluated becomes a Substitution without text. `quoted` tells whether double
    // quotes surround it and is passed on to the part.
    const char c = s_[i_];
    if (c == '`') {
      ++i_;
      std::string inner;
      while (true) {
        if (i_ >= s_.size()) return fail("unterminated substitution");
        const char d = s_[i_];
        if (d == '`') {
          ++i_;
          break;
        }
        // One level of backslashes is removed before the commands are read, so an escaped inner
        // backquote becomes a real one in `inner` and opens the next level there.
        if (d == '\\' && i_ + 1 < s_.size() &&
            (s_[i_ + 1] == '`' || s_[i_ + 1] == '\\' || s_[i_ + 1] == '$' || (quoted && s_[i_ + 1] == '"'))) {
          inner += s_[i_ + 1];
          i_ += 2;
          continue;
        }
        inner += d;
        ++i_;
      }
      const int scope = newScope(scope_);
      // This parser reads the unescaped copy, so the begin and end of the commands it adds count
      // from the start of `inner`, not of the outer text.
      Parser nested(inner, out_, bodies_, nesting_ + 1, depth_ + 1, scope);
      if (auto r = nested.parseAll(); !r) return std::unexpected(r.error());
      return std::optional<WordPart>(WordPart{WordPart::Kind::Substitution, "", quoted});
    }
    const char n = peek(1);
    if (n == '(' && peek(2) == '(') {
      i_ += 3;
      if (!skipBalanced('(', ')', 2)) return fail("unterminated substitution");
      return std::optional<WordPart>(WordPart{WordPart::Kind::Substitution, "", quoted});
    }
    if (n == '(') {
      i_ += 2;
      if (auto r = nestedCommands(); !r) return std::unexpected(r.error());
      return std::optional<WordPart>(WordPart{WordPart::Kind::Substitution, "", quoted});
    }
    if (n == '{') {
      const size_t start = i_ + 2;
      size_t j = start;
      while (j < s_.size() && isNameChar(s_[j])) ++j;
      // `${x}` is the parameter `x`, while `${x:-y}` and `${#x}` go on to skipBraced.
      if (j < s_.size() && s_[j] == '}' && j > start) {
        i_ = j + 1;
        return std::optional<WordPart>(WordPart{WordPart::Kind::Parameter, std::string(s_.substr(start, j - start)), quoted});
      }
      // Operators inside: the value is known only when run; commands in it are still read.
      i_ += 2;
      if (auto r = skipBraced(); !r) return std::unexpected(r.error());
      return std::optional<WordPart>(WordPart{WordPart::Kind::Substitution, "", quoted});
    }
    if (isNameStart(n)) {
      size_t j = i_ + 1;
      while (j < s_.size() && isNameChar(s_[j])) ++j;
      std::string name(s_.substr(i_ + 1, j - i_ - 1));
      i_ = j;
      return std::optional<WordPart>(WordPart{WordPart::Kind::Parameter, std::move(name), quoted});
    }
    // One character only: `$12` is the parameter `1` followed by a literal `2`.
    if (n != '\0' && std::string_view("0123456789@*#?$!-").find(n) != std::string_view::npos) {
      i_ += 2;
      return std::optional<WordPart>(WordPart{WordPart::Kind::Parameter, std::string(1, n), quoted});
    }
    return std::optional<WordPart>();
  }

  // The commands of `$(…)` or `<(…)`, read in place up to the closing parenthesis.
  Status nestedCommands() {
    // The commands found here get a new scope and a nesting one higher. caseItems_ starts again
    // from zero, or a case statement around the substitution would let `;;` or `esac` end this
    // list before its own `)`.
    const int saved = scope_;
    const int savedCase = caseItems_;
    const bool savedSub = substitution_;
    scope_ = newScope(saved);
    ++nesting_;
    caseItems_ = 0;
    substitution_ = true;
    auto r = parseList(')');
    --nesting_;
    scope_ = saved;
    caseItems_ = savedCase;
    substitution_ = savedSub;
    return r;
  }

  // After `${`: up to the matching `}`, reading the substitutions inside.
  Status skipBraced() {
    // Counts plain braces only, since dollar() consumes a nested `${…}` together with its `}`. In
    // `${x:-$(date)}` that call records `date`, and the last `}` brings the depth to zero.
    int depth = 1;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '\\') {
        i_ = std::min(i_ + 2, s_.size());
        continue;
      }
      if (c == '\'') {
        const size_t end = s_.find('\'', i_ + 1);
        if (end == std::string_view::npos) return fail("unbalanced quotes");
        i_ = end + 1;
        continue;
      }
      if (c == '$' || c == '`') {
        auto part = dollar(true);
        if (!part) return std::unexpected(part.error());
        if (part->has_value()) continue;
      }
      if (c == '{') ++depth;
      if (c == '}' && --depth == 0) {
        ++i_;
        return ok();
      }
      ++i_;
    }
    return fail("unterminated substitution");
  }

  // Skips to the `count` closing characters that balance what was opened; false at the end.
  bool skipBalanced(char open, char close, int count) {
    // The opening characters are already consumed, so the depth starts at `count`. For `((1+(2)))`
    // it goes 2, 3 at the inner `(`, then 2, 1 and 0 at the three closing ones.
    int depth = count;
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '\\') {
        ++i_;
      } else if (c == open) {
        ++depth;
      } else if (c == close && --depth == 0) {
        return true;
      }
    }
    return false;
  }

  // ---- small readers ----

  char peek(size_t ahead) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }

  // The word must end there too: `in` matches in `in a` but not in `index`.
  bool atWord(std::string_view word) const {
    if (!s_.substr(i_).starts_with(word)) return false;
    const size_t after = i_ + word.size();
    return after >= s_.size() || endsWord(s_[after]);
  }

  // A backslash before a newline continues the line, so it is skipped like a blank and no
  // here-document body is read at it.
  void skipBlanks() {
    while (i_ < s_.size()) {
      if (isBlank(s_[i_])) {
        ++i_;
      } else if (s_[i_] == '\\' && peek(1) == '\n') {
        i_ += 2;
      } else {
        break;
      }
    }
  }

  // Each newline passed must be followed by readBodies, or a here-document's text would be read as
  // commands. In `cat <<E |` the body lies between the `|` and the pipeline's next command.
  void skipBlanksAndNewlines() {
    while (true) {
      skipBlanks();
      if (peek(0) != '\n') break;
      ++i_;
      readBodies();
    }
  }

  void skipComment() {
    while (i_ < s_.size() && s_[i_] != '\n') ++i_;
  }

  std::string_view s_;
  size_t i_ = 0;
  Script& out_;
  // Shared with the parsers of backquoted text, so a slot number is unique across the whole
  // script.
  std::vector<std::string>& bodies_;
  // Here-documents awaiting their bodies, in the order of their operators; readBodies empties it.
  std::vector<PendingBody> pending_;
  // How many substitutions surround the cursor; copied into each new command.
  int nesting_;
  int depth_;
  int scope_;
  // Case statements open at this point, counted from zero inside each substitution.
  int caseItems_ = 0;
  // True inside `$(…)` or `<(…)`; it only chooses the wording of an error.
  bool substitution_ = false;
};

}  // namespace

bool Word::hasSubstitution() const {
  for (const auto& p : parts) {
    if (p.kind == WordPart::Kind::Substitution) return true;
  }
  return false;
}

// Exactly one unquoted literal, so an empty word, `"if"` and `a$b` are not plain.
bool Word::isPlain() const {
  return parts.size() == 1 && parts[0].kind == WordPart::Kind::Literal && !parts[0].quoted;
}

// A readable form, not one to parse again: quotes are gone and each substitution shows as the same
// mark, so `'$b'` and `$b` both give `$b`.
std::string Word::text() const {
  std::string out;
  for (const auto& p : parts) {
    switch (p.kind) {
      case WordPart::Kind::Literal: out += p.text; break;
      case WordPart::Kind::Parameter: out += "$" + p.text; break;
      case WordPart::Kind::Substitution: out += "$(…)"; break;
    }
  }
  return out;
}

// `<>` counts because it opens its file for writing as well as reading. For `>&`, the target `-`
// closes a descriptor and digits alone name one; anything else counts as a file, including `$fd`,
// whose value is not known here.
bool Redirection::writes() const {
  if (op == ">" || op == ">>" || op == ">|" || op == "&>" || op == "&>>" || op == "<>") return true;
  if (op == ">&") {
    // `>&2` duplicates a descriptor; `>&file` writes a file.
    const std::string t = target.text();
    if (t == "-") return false;
    for (char c : t) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return true;
    }
    return t.empty();
  }
  return false;
}

Result<Script> parseScript(std::string_view text) {
  Script script;
  // Scope 0 is the text's own top level, and -1 marks that it has no parent.
  script.scopeParent.push_back(-1);
  std::vector<std::string> bodies;
  Parser parser(text, script, bodies, 0, 0, 0);
  // What reads a command must never take its reader down: a slip of the parser on text it was
  // not written for makes the text unreadable, which every caller refuses.
  try {
    if (auto r = parser.parseAll(); !r) return std::unexpected(r.error());
  } catch (const std::exception&) {
    return fail("cannot read the command");
  }
  // Bodies are filled in only now because a command is usually complete before its here-document
  // is read: `cat <<E` ends at the newline and its body starts after it.
  for (auto& cmd : script.commands) {
    for (auto& r : cmd.redirections) {
      if (r.bodySlot >= 0 && static_cast<size_t>(r.bodySlot) < bodies.size()) r.body = bodies[static_cast<size_t>(r.bodySlot)];
    }
  }
  return script;
}

}  // namespace quillet::shellparse
