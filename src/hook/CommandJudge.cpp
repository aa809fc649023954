/*
 * Decides what happens to a shell command or a file edit: refuse it, rewrite it to use the Trash,
 * or return an empty Decision. A command's text is parsed into simple commands whose words are
 * expanded against a model of the shell's directory and variables; redirections are judged as
 * writes, prefixes such as sudo are peeled off, and the program that remains is looked up in the
 * rulebook. Text given to an inner shell takes the same path one level deeper. One Judge holds the
 * verdict throughout, and its first denial stands. File edits go through the path checks alone.
 */
#include "hook/CommandJudge.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/PathText.h"
#include "platform/FileSystem.h"
#include "platform/Glob.h"
#include "platform/PathOps.h"
#include "platform/ProcessEnvironment.h"
#include "rulebook/Rulebook.h"
#include "shellparse/ShellSyntax.h"

namespace quillet::hook {

namespace {

using rulebook::Writer;
using shellparse::Redirection;
using shellparse::SimpleCommand;
using shellparse::Word;
using shellparse::WordPart;

constexpr std::string_view kBoundaryHint = "Change this in Protections -> Workspace boundary";
constexpr std::string_view kTrashTail = "use rm instead (files go to Trash)";
// Shells inside shells inside shells: deeper than anyone writes by hand.
constexpr int kMaxDepth = 8;

// ---- paths ----

// Cleaned; an empty path means the root here.
std::string cleanPath(std::string_view path) {
  // The qualifier picks the shared function; without it the name would find this very function and
  // recurse without end.
  std::string clean = quillet::cleanPath(path);
  return clean.empty() ? "/" : clean;
}

std::string joinPath(const std::string& dir, std::string_view rest) {
  // An absolute second part replaces the folder, as it does in a shell. The root is a case of its
  // own so that '/' and 'tmp' give '/tmp', not '//tmp'.
  if (!rest.empty() && rest[0] == '/') return std::string(rest);
  return dir == "/" ? "/" + std::string(rest) : dir + "/" + std::string(rest);
}

// The path with the links of its folder resolved, the last component kept: what a deletion
// removes (the link itself, not what it points to).
std::string resolveParent(const std::string& clean) {
  if (clean == "/") return clean;
  const size_t slash = clean.rfind('/');
  // Expects an absolute, cleaned path. For '/etc' the slash is at 0 and the text before it is
  // empty, so the parent has to be spelled out as '/'.
  const std::string parent = slash == 0 ? "/" : clean.substr(0, slash);
  auto real = platform::canonicalPath(parent);
  // A folder that cannot be resolved, for instance because it does not exist, leaves the path as
  // it came in; the checks then work on its spelling.
  if (!real) return clean;
  return joinPath(*real, clean.substr(slash + 1));
}

// Every link resolved where the path exists: what a write reaches.
std::string resolveFull(const std::string& clean) {
  if (auto real = platform::canonicalPath(clean)) return *real;
  // A file still to be created has no canonical path of its own, so its folder is resolved and the
  // new name put back on the end.
  return resolveParent(clean);
}

// Callers test a path both before and after its links are resolved: /dev/stdout is itself a link
// on Linux, and what it resolves to need not match a name here.
bool isHarmlessDevice(const std::string& path) {
  return path == "/dev/null" || path == "/dev/stdout" || path == "/dev/stderr" || path == "/dev/tty" ||
         path.starts_with("/dev/fd/") || path.starts_with("/proc/self/fd/");
}

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}


std::string escapeGlob(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Keeps text that the shell takes literally from acting as a pattern once it is joined to one:
    // 'a[1]' becomes 'a\[1\]'.
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

bool hasGlobChar(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

// Brace expansion ({a,b}, {1..3}) is not followed: such a word's value is unknown.
bool hasBraceExpansion(std::string_view text) {
  const size_t open = text.find('{');
  if (open == std::string_view::npos) return false;
  const size_t close = text.find('}', open);
  if (close == std::string_view::npos) return false;
  const std::string_view inside = text.substr(open, close - open);
  // Braces with neither a comma nor two dots inside are ordinary text, so the '{}' that find
  // replaces is not mistaken for an expansion.
  return inside.find(',') != std::string_view::npos || inside.find("..") != std::string_view::npos;
}

std::string singleQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote is
      // added and a new string is opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// ---- the state of one shell environment while the command runs ----

struct Value {
  std::vector<std::string> items;  // a `for` variable holds several
  // When false, expand ignores the items and reports the word as unknown, even if some of the
  // items were worked out.
  bool known = true;
};

// What is followed of one shell while its commands are judged in order. It is copied for an inner
// scope or a child shell, so that a cd or an assignment made there does not reach the outer one.
struct State {
  std::string cwd;
  // Once false, a relative path cannot be placed, and absoluteOf denies the command that uses one.
  // A cd to an absolute path makes it true again.
  bool cwdKnown = true;
  // Holds only what the command itself has set or unset; lookup turns to the settings, the tracked
  // directory and the process environment for the rest.
  std::map<std::string, Value, std::less<>> vars;
};

// One argument after expansion. A word of the script may give several of these or none, so
// positions here do not match positions in SimpleCommand::words.
struct Arg {
  Arg() = default;
  Arg(std::string v, bool k, std::string r, std::string p = "")
      : value(std::move(v)), known(k), raw(std::move(r)), pattern(std::move(p)) {}
  std::string value;  // as the program receives it; a pattern's matches are absolute
  bool known = true;
  std::string raw;    // the word as written
  std::string pattern;  // a pattern that matched nothing (yet), absolute; else ""
};

// How the command being judged is reached.
struct Reach {
  int depth = 0;
  bool direct = true;       // nothing but `command`/a backslash in front: it can be rewritten
  bool pathReset = false;   // runs without the session's PATH: the Trash wrappers are not found
  bool absolute = false;    // the program was named by its path
  std::string via;          // the first prefix that runs it, for messages
  bool singlePlain = false; // the whole input is this one simple command
  // Points into the parse result that script holds, so it must not be kept past that call. It is
  // null in the trial Reach that isRemoval makes, which is why stdinText tests it.
  const SimpleCommand* cmd = nullptr;
};

// A deletion that passed the path checks and can be turned into a move to the Trash. It is only
// recorded while judging; rewriteOf builds the new command text once the verdict is asked for.
struct Removal {
  std::string program;  // "rm", "mv /dev/null" …
  std::vector<std::string> operandsRaw;
  bool literalOne = false;  // unlink: exactly one name, never expanded
  std::string literalValue;
};

// Judges one command and is then done with. The settings are held by reference and the input as a
// view, so both must outlive the object.
class Judge {
 public:
  Judge(const JudgeSettings& settings, std::string_view input) : s_(settings), input_(input) {
    if (!s_.workspace.empty()) {
      const std::string clean = cleanPath(s_.workspace);
      auto real = platform::canonicalPath(clean);
      // The paths compared with the root have had their links resolved, so the root must be
      // resolved too: with a workspace reached through a link, the files inside it would otherwise
      // count as outside. A workspace that cannot be resolved is used as spelled.
      root_ = real ? *real : clean;
    }
  }

  void run(std::string_view text, const std::string& cwd) {
    State top;
    top.cwd = cwd;
    // Only this outermost call passes true, since a rewrite replaces the whole input and so cannot
    // stand for a piece of inner text.
    script(text, top, 0, true);
  }

  Decision decision() const {
    if (denied_) return {Decision::Kind::Deny, reason_, ""};
    if (removal_) return rewriteOf(*removal_);
    return {};
  }

 private:
  // ---- outcomes ----

  void deny(std::string reason) {
    // Judging may go on for a few steps after a denial, so later reasons are dropped and the
    // message names the first problem met.
    if (denied_) return;
    denied_ = true;
    reason_ = std::move(reason);
    removal_.reset();
  }

  void denyUnreadable(std::string_view why) {
    deny("quillet: can't read this command (" + std::string(why) +
         ") — it was not run; write it so that it can be checked");
  }

  void denyUnknown(const Arg& arg) {
    deny("quillet: can't tell what '" + arg.raw + "' names — write the path out so that it can be checked");
  }

  Decision rewriteOf(const Removal& r) const {
    const std::string helper = singleQuoted(s_.trashMove);
    // The rewritten command defines a small function around the helper program. It returns 1 when
    // the helper fails, and it reports a successful move on standard error, which leaves standard
    // output as empty as rm would.
    const std::string fn = "__quillet_trash() { " + helper +
                           " \"$1\" || return 1; printf '%s\\n' \"quillet: moved $1 to Trash\" >&2; }";
    std::string command;
    if (r.literalOne) {
      // unlink takes its argument as a plain name, so it goes in single quotes: a name such as '*'
      // must not be expanded by the shell that runs the rewrite.
      const std::string name = singleQuoted(r.literalValue);
      const std::string failed = singleQuoted("quillet: failed to trash " + r.literalValue);
      command = fn + "; __quillet_trash " + name + " || { printf '%s\\n' " + failed + " >&2; exit 1; }";
    } else {
      std::string items;
      // The words go in as written, with their own quotes, because the shell expands them in the
      // for list: 'rm a *.log' becomes 'for __f in a *.log'.
      for (const auto& w : r.operandsRaw) items += (items.empty() ? "" : " ") + w;
      // The first failed move ends the command with status 1, and the names after it in the list
      // are not touched.
      command = fn + "; for __f in " + items +
                "; do __quillet_trash \"$__f\" || { printf '%s\\n' \"quillet: failed to trash $__f\" >&2; exit 1; }; done";
    }
    return {Decision::Kind::Rewrite, "quillet: redirected " + r.program + " to Trash", command};
  }

  // ---- scripts ----

  void script(std::string_view text, State& base, int depth, bool top) {
    if (denied_) return;
    // The outermost text has depth 0, so eight levels of inner text are followed and a ninth is
    // refused. This also bounds the recursion through nested.
    if (depth > kMaxDepth) return deny("quillet: can't check this command — it nests too deeply");
    // A C string ends at its first NUL, so a shell handed this text could see less of it than the
    // parser does.
    if (text.find('\0') != std::string_view::npos) return denyUnreadable("it holds a NUL byte");
    auto parsed = shellparse::parseScript(text);
    if (!parsed) return denyUnreadable(parsed.error().message);
    const auto& commands = parsed->commands;
    std::vector<std::optional<State>> scopes(parsed->scopeParent.size());
    // From here on base is empty until the last line of the function moves the state back. That is
    // why the loop below is left with break: a return would lose the caller's directory and
    // variables.
    scopes[0] = std::move(base);
    // Gives the state of a scope, copied from its parent when the first command of that scope is
    // met; the recursion fills in missing parents first. With '(cd /tmp; rm x); rm y' and a scope
    // of its own for the parentheses, x is looked for in /tmp and y in the starting folder. The
    // vector is not resized afterwards, so the references stay valid.
    auto stateOf = [&](int scope, auto& self) -> State& {
      auto& slot = scopes[static_cast<size_t>(scope)];
      if (!slot) slot = self(parsed->scopeParent[static_cast<size_t>(scope)], self);
      return *slot;
    };
    // One plain command and nothing else (no comment, no separator): the only kind rewritten.
    const bool single = top && commands.size() == 1 && commands[0].kind == SimpleCommand::Kind::Command &&
                        commands[0].redirections.empty() && commands[0].assignments.empty() &&
                        commands[0].nesting == 0 &&
                        trimmed(text) == trimmed(text.substr(commands[0].begin, commands[0].end - commands[0].begin));
    for (const auto& cmd : commands) {
      if (denied_) break;
      Reach reach;
      reach.depth = depth;
      reach.singlePlain = single;
      reach.cmd = &cmd;
      if (single) {
        for (const auto& w : cmd.words) reach.singlePlain = reach.singlePlain && !w.hasSubstitution();
      }
      simple(cmd, stateOf(cmd.scope, stateOf), reach);
    }
    // The final state matters to eval, which runs in the calling shell and passes its own State.
    // shellText passes a copy instead, so there the changes are dropped.
    base = std::move(*scopes[0]);
  }

  void simple(const SimpleCommand& cmd, State& st, Reach reach) {
    // The loop is not run item by item: its variable takes all the expanded items at once. In 'for
    // f in a b; do rm "$f"; done' the body is judged one time, with $f giving both a and b. A
    // single unknown item makes the whole variable unknown.
    if (cmd.kind == SimpleCommand::Kind::ForLoop) {
      Value v;
      for (size_t i = 1; i < cmd.words.size(); ++i) {
        for (auto& a : expand(cmd.words[i], st)) {
          if (!a.known) v.known = false;
          v.items.push_back(std::move(a.value));
        }
      }
      st.vars[cmd.words[0].text()] = std::move(v);
      return;
    }
    // Comes before the words are looked at, because '> file' without a program still creates or
    // empties the file.
    for (const auto& r : cmd.redirections) {
      if (!r.writes()) continue;
      for (const auto& a : expand(r.target, st)) write(a, st, "write to");
    }
    if (cmd.words.empty()) {
      // An assignment in front of a program does not outlast it, so the tracked variables change
      // only when no program follows.
      for (const auto& a : cmd.assignments) assign(a, st);
      return;
    }
    std::vector<Arg> args;
    for (const auto& w : cmd.words) {
      for (auto& a : expand(w, st)) args.push_back(std::move(a));
    }
    program(args, st, reach);
  }

  void assign(const Word& w, State& st) {
    Word value = w;
    auto& first = value.parts[0].text;
    const size_t eq = first.find('=');
    std::string name = first.substr(0, eq);
    if (!name.empty() && name.back() == '+') name.pop_back();
    first = first.substr(eq + 1);
    // With 'X=$HOME' the first part is empty once the name is cut off, and dropping it leaves the
    // parameter standing alone. With a bare 'X=' the empty part is the only one and stays, so that
    // X is set to an empty string.
    if (first.empty() && value.parts.size() > 1) value.parts.erase(value.parts.begin());
    value.raw = w.raw.substr(std::min(w.raw.size(), eq + 1));
    // The shell does not match patterns in an assignment, so 'X=*.log' stores the pattern text; it
    // is matched later, when an unquoted $X is expanded.
    auto args = expand(value, st, false);
    Value v;
    // Only a single known result can be stored as the value. Otherwise the variable is marked
    // unknown, and words that use it cannot be resolved either.
    v.known = args.size() == 1 && args[0].known;
    if (v.known) v.items.push_back(args[0].value);
    st.vars[name] = std::move(v);
  }

  // ---- expansion ----

  std::optional<Value> lookup(const std::string& name, const State& st) const {
    // What the command set itself comes first, so 'HOME=/x; rm ~' aside, a later $HOME means /x
    // rather than the home folder of the settings.
    if (auto it = st.vars.find(name); it != st.vars.end()) return it->second;
    if (name == "HOME") return Value{{s_.home}, true};
    if (name == "PWD") return st.cwdKnown ? std::optional(Value{{st.cwd}, true}) : std::nullopt;
    if (name.size() == 1 && std::string_view("0123456789@*#?$!-").find(name[0]) != std::string_view::npos) {
      return std::nullopt;
    }
    if (!std::isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_') return std::nullopt;
    // Not set by the command: the shell sees the environment the hook was started with.
    return Value{{platform::getEnv(name.c_str())}, true};
  }

  // Turns a word into the arguments the shell would make of it. As soon as one part can only be
  // known by running the command, the answer is a single unknown Arg that keeps the written word
  // for the message.
  std::vector<Arg> expand(const Word& w, const State& st, bool globbing = true) const {
    const Arg unknown{"", false, w.raw};
    // A lone parameter: a `for` variable gives each of its items, an unquoted one is split.
    if (w.parts.size() == 1 && w.parts[0].kind == WordPart::Kind::Parameter) {
      auto v = lookup(w.parts[0].text, st);
      if (!v || !v->known) return {unknown};
      std::vector<Arg> out;
      // With X holding 'a b', a quoted "$X" gives the one argument 'a b' and a bare $X gives a and
      // b. An item that is empty gives one empty argument when quoted and none at all when not.
      for (const auto& item : v->items) {
        if (w.parts[0].quoted) {
          out.push_back({item, true, w.raw});
          continue;
        }
        size_t i = 0;
        while (i < item.size()) {
          while (i < item.size() && std::isspace(static_cast<unsigned char>(item[i]))) ++i;
          size_t j = i;
          while (j < item.size() && !std::isspace(static_cast<unsigned char>(item[j]))) ++j;
          if (j > i) {
            for (auto& a : globbed(item.substr(i, j - i), item.substr(i, j - i), hasGlobChar(item), w.raw, st)) {
              out.push_back(std::move(a));
            }
          }
          i = j;
        }
      }
      return out;
    }
    // The two strings grow side by side: text is the plain value, pattern the same with its quoted
    // pieces escaped. The word "a*"*.txt gives the text 'a**.txt' and the pattern 'a\**.txt', in
    // which only the second star matches freely.
    std::string text, pattern;
    bool glob = false;
    for (size_t k = 0; k < w.parts.size(); ++k) {
      const auto& p = w.parts[k];
      switch (p.kind) {
        case WordPart::Kind::Literal: {
          std::string t = p.text;
          // Only an unquoted tilde at the very start of a word stands for the home folder; '~/x'
          // becomes the home path followed by '/x'.
          if (k == 0 && !p.quoted && t.starts_with("~")) {
            if (t == "~" || t.starts_with("~/")) {
              text += s_.home;
              pattern += escapeGlob(s_.home);
              t = t.substr(1);
            } else {
              return {unknown};  // ~user
            }
          }
          if (!p.quoted && hasBraceExpansion(t)) return {unknown};
          if (!p.quoted && hasGlobChar(t)) glob = true;
          text += t;
          pattern += p.quoted ? escapeGlob(t) : t;
          break;
        }
        case WordPart::Kind::Parameter: {
          auto v = lookup(p.text, st);
          // A loop variable with several items would multiply a longer word: '$f.bak' over a and b
          // stands for two names. Such a word is reported as unknown.
          if (!v || !v->known || v->items.size() != 1) return {unknown};
          text += v->items[0];
          if (!p.quoted && hasGlobChar(v->items[0])) glob = true;
          pattern += p.quoted ? escapeGlob(v->items[0]) : v->items[0];
          break;
        }
        case WordPart::Kind::Substitution:
          return {unknown};
      }
    }
    if (!glob || !globbing) return {{text, true, w.raw}};
    return globbed(text, pattern, true, w.raw, st);
  }

  // A word with a pattern stands for what it matches (absolute paths), or for itself when it
  // matches nothing.
  std::vector<Arg> globbed(const std::string& text, const std::string& pattern, bool glob, const std::string& raw,
                           const State& st) const {
    if (!glob) return {{text, true, raw}};
    // Callers pass glob as true only when the text holds a pattern character, so there is a first
    // character to look at.
    if (pattern[0] != '/' && !st.cwdKnown) return {{"", false, raw}};
    const std::string absolute = pattern[0] == '/' ? pattern : escapeGlob(st.cwd) + "/" + pattern;
    auto matches = platform::globPaths(absolute);
    // The word stays as written when nothing matches, but its pattern is kept beside it, so that
    // remove can still compare it with the protected places.
    if (matches.empty()) return {{text, true, raw, absolute}};
    std::vector<Arg> out;
    for (auto& m : matches) out.push_back({std::move(m), true, raw});
    return out;
  }

  // ---- judging paths ----

  bool outside(const std::string& resolved) const {
    if (!s_.boundaryOn || root_.empty()) return false;
    // The slash keeps sibling folders apart: with the root '/work', '/work/a' is inside and
    // '/workshop' is not. For the root '/' no slash is added, since cleaned paths do not begin
    // with two.
    return !(resolved == root_ || resolved.starts_with(root_ == "/" ? root_ : root_ + "/"));
  }

  // Gives the cleaned absolute path of an argument. An empty result means that the denial has
  // already been recorded, so callers only have to stop.
  std::optional<std::string> absoluteOf(const Arg& a, const State& st) {
    if (!a.known) {
      denyUnknown(a);
      return std::nullopt;
    }
    if (!a.value.empty() && a.value[0] == '/') return cleanPath(a.value);
    if (!st.cwdKnown) {
      denyUnknown(a);
      return std::nullopt;
    }
    // A relative path needs the tracked directory, which is known at this point. An empty argument
    // is judged as that directory itself.
    return cleanPath(joinPath(st.cwd, a.value.empty() ? "." : a.value));
  }

  // Denies (and says so) when `resolved` lies outside the workspace while the boundary is on.
  bool refusedOutside(const Arg& a, const std::string& resolved, std::string_view verb) {
    if (!outside(resolved)) return false;
    deny("quillet: can't " + std::string(verb) + " '" + a.raw + "' — it's outside your workspace. " +
         std::string(kBoundaryHint));
    return true;
  }

  // A path the command deletes. False once denied.
  bool remove(const Arg& a, const State& st, std::string_view verb = "delete") {
    auto abs = absoluteOf(a, st);
    if (!abs) return false;
    // A trailing slash names the folder behind a link, so there the last link is followed too.
    // Without it 'rm link' removes the link, and only the links above it are resolved.
    const std::string resolved = a.value.ends_with('/') ? resolveFull(*abs) : resolveParent(*abs);
    // The written and the resolved path are both tested, since either may be the protected one: a
    // link can lie in a protected folder or lead into one. The pattern covers a word that matched
    // nothing while it was judged.
    if ((!a.pattern.empty() && rulebook::deletionPatternIsProtected(cleanPath(a.pattern), rulebook::kHook)) ||
        rulebook::deletionIsProtected(*abs, rulebook::kHook) ||
        rulebook::deletionIsProtected(resolved, rulebook::kHook)) {
      deny("quillet: can't " + std::string(verb) + " '" + a.raw + "' — it's a system file");
      return false;
    }
    // Comes after the protected check, so a system file is reported as such even when it lies
    // outside the workspace as well.
    return !refusedOutside(a, resolved, verb);
  }

  // A path the command writes. `verb`: "write to", "move to", "copy to". False once denied.
  bool write(const Arg& a, const State& st, std::string_view verb) {
    auto abs = absoluteOf(a, st);
    if (!abs) return false;
    const std::string resolved = resolveFull(*abs);
    // Has to come before the other two checks: /dev/null lies outside an ordinary workspace, and
    // '2>/dev/null' would be refused.
    if (isHarmlessDevice(*abs) || isHarmlessDevice(resolved)) return true;
    if (rulebook::isProtected(*abs, rulebook::kHook) || rulebook::isProtected(resolved, rulebook::kHook)) {
      deny("quillet: can't " + std::string(verb) + " '" + a.raw + "' — it's a system file" +
           (verb == "write to" ? "" : " location"));
      return false;
    }
    return !refusedOutside(a, resolved, verb);
  }

  // ---- programs ----

  void program(std::vector<Arg> args, State& st, Reach reach) {
    // Each round takes off one prefix. 'sudo nice rm x' becomes 'nice rm x', then 'rm x', which is
    // no prefix and goes to judgeProgram with all that was noted in reach on the way.
    for (int round = 0; round < 32 && !denied_; ++round) {
      if (args.empty() || !args[0].known) return;  // a program only known when run
      const std::string name = rulebook::programName(args[0].value);
      // Set anew in each round, so it describes the program that is finally judged: in 'sudo
      // /bin/rm x' that is /bin/rm, not sudo.
      reach.absolute = args[0].value.find('/') != std::string::npos;
      std::optional<std::vector<Arg>> inner = peelPrefix(name, args, st, reach);
      if (denied_) return;
      if (!inner) return judgeProgram(name, args, st, reach);
      args = std::move(*inner);
      // An empty command means that the prefix runs nothing further, or that it has already had
      // its text judged, as watch and flock -c do.
      if (args.empty()) return;
    }
  }

  static std::vector<Arg> from(const std::vector<Arg>& args, size_t i) {
    // The index may lie past the end, for instance when an option lacks its value; the result is
    // then an empty list.
    return {args.begin() + static_cast<std::ptrdiff_t>(std::min(i, args.size())), args.end()};
  }

  // Skips options (and the values of `valueOptions`), then `operands` words. -1 when an
  // option says no command follows.
  static size_t afterOptions(const std::vector<Arg>& args, std::initializer_list<std::string_view> valueOptions,
                             int operands = 0) {
    size_t i = 1;
    while (i < args.size()) {
      const std::string& w = args[i].value;
      if (w == "--") {
        ++i;
        break;
      }
      if (w.size() < 2 || w[0] != '-') break;
      bool takes = false;
      for (auto o : valueOptions) takes = takes || w == o;
      // Only an option spelled exactly as listed takes the next word: in 'nice -n 5 rm x' the
      // index goes from 1 to 3, where rm stands. '-n5' is a single word and moves it by one.
      i += takes ? 2 : 1;
    }
    return std::min(i + static_cast<size_t>(operands), args.size());
  }

  void setVia(Reach& reach, const std::string& name) {
    // A rewrite replaces the whole command and would drop the prefix, so it is ruled out from here
    // on. The outermost name is the one kept: 'sudo nice rm x' is reported as sudo.
    reach.direct = false;
    if (reach.via.empty()) reach.via = name;
  }

  // The command a prefix runs, or nullopt when `name` is not a prefix.
  std::optional<std::vector<Arg>> peelPrefix(const std::string& name, const std::vector<Arg>& args, State& st,
                                             Reach& reach) {
    // Unlike the prefixes below, this one leaves reach.direct alone, so 'command rm x' can still
    // be rewritten.
    if (name == "command") {
      size_t i = 1;
      for (; i < args.size() && args[i].value.size() > 1 && args[i].value[0] == '-'; ++i) {
        const std::string& o = args[i].value;
        if (o == "--") {
          ++i;
          break;
        }
        if (o.find_first_of("vV") != std::string::npos) return std::vector<Arg>{};  // only looks it up
        // With -p the shell searches a default PATH, on which the session's wrapper folder is not
        // found.
        if (o.find('p') != std::string::npos) reach.pathReset = true;
      }
      return from(args, i);
    }
    if (name == "builtin") return from(args, 1);
    if (name == "exec") return (setVia(reach, name), from(args, afterOptions(args, {"-a"})));
    if (name == "nohup" || name == "unbuffer") return (setVia(reach, name), from(args, afterOptions(args, {})));
    if (name == "setsid") return (setVia(reach, name), from(args, afterOptions(args, {})));
    if (name == "time") return (setVia(reach, name), from(args, afterOptions(args, {"-o", "-f", "--output", "--format"})));
    if (name == "nice") return (setVia(reach, name), from(args, afterOptions(args, {"-n", "--adjustment"})));
    if (name == "timeout") {
      setVia(reach, name);
      // The one operand is the duration. In 'timeout -k 5 10 rm x' the option and its value bring
      // the index to 3, and the 10 brings it to 4, where rm stands.
      return from(args, afterOptions(args, {"-s", "-k", "--signal", "--kill-after"}, 1));
    }
    if (name == "stdbuf") return (setVia(reach, name), from(args, afterOptions(args, {"-i", "-o", "-e"})));
    if (name == "ionice") {
      // With these options ionice acts on processes that already run, so there is no command to
      // judge.
      for (const auto& a : args) {
        if (a.value == "-p" || a.value == "-P" || a.value == "-u") return std::vector<Arg>{};
      }
      return (setVia(reach, name), from(args, afterOptions(args, {"-c", "-n", "--class", "--classdata"})));
    }
    if (name == "chroot") {
      setVia(reach, name);
      reach.pathReset = true;
      return from(args, afterOptions(args, {"--userspec", "--groups"}, 1));
    }
    if (name == "sudo" || name == "doas") {
      setVia(reach, name);
      reach.pathReset = true;  // the administrator's PATH, not the session's
      // Options come first, then VAR=value words, which sudo accepts before the command. In 'sudo
      // -u bob A=1 rm x' the index stops at 3, the assignment moves it to 4, and 'rm x' is left. A
      // word that starts with a slash is taken as the program even if it holds an equals sign.
      size_t i = afterOptions(args, {"-u", "-g", "-C", "-D", "-h", "-p", "-r", "-t", "-U", "-R", "-T", "--user",
                                     "--group", "--chdir", "--prompt", "--role", "--type", "--other-user",
                                     "--host", "--close-from", "--chroot", "--command-timeout"});
      while (i < args.size() && args[i].value.find('=') != std::string::npos && args[i].value[0] != '/') ++i;
      return from(args, i);
    }
    if (name == "flock") {
      setVia(reach, name);
      size_t i = afterOptions(args, {"-w", "--timeout", "-E", "--conflict-exit-code"}, 1);
      if (i < args.size() && (args[i].value == "-c" || args[i].value == "--command")) {
        // The text is judged here as a script of its own, so the caller gets an empty command back
        // and has nothing left to peel.
        if (i + 1 < args.size()) shellText(args[i + 1], st, reach, false);
        return std::vector<Arg>{};
      }
      return from(args, i);
    }
    if (name == "watch") {
      setVia(reach, name);
      size_t i = afterOptions(args, {"-n", "--interval", "-q", "--equexit"});
      bool exec = false;
      for (size_t k = 1; k < i; ++k) exec = exec || args[k].value == "-x" || args[k].value == "--exec";
      if (exec) return from(args, i);
      // watch hands its words, joined, to sh -c.
      Arg joined{"", true, ""};
      for (size_t k = i; k < args.size(); ++k) {
        // One unknown word makes the whole joined text unknown, and shellText then refuses it.
        joined.known = joined.known && args[k].known;
        joined.value += (k > i ? " " : "") + args[k].value;
        joined.raw += (k > i ? " " : "") + args[k].raw;
      }
      if (i < args.size()) shellText(joined, st, reach, false);
      return std::vector<Arg>{};
    }
    // The next word names the applet to run, so 'busybox rm x' is judged as 'rm x'.
    if (name == "busybox" && args.size() > 1) return from(args, 1);
    if (name == "env") return envPrefix(args, st, reach);
    if (name == "xargs" || name == "parallel") {
      setVia(reach, name);
      size_t i = name == "xargs"
                     ? afterOptions(args, {"-I", "-n", "-L", "-P", "-d", "-E", "-s", "-a", "--max-args",
                                           "--max-lines", "--max-procs", "--delimiter", "--eof", "--max-chars",
                                           "--arg-file", "-i"})
                     : afterOptions(args, {"-j", "--jobs", "-S", "--sshlogin", "--colsep", "-a", "--arg-file"});
      std::vector<Arg> inner;
      // The words after ':::' or '::::' are input for parallel and not part of the command it
      // runs.
      for (; i < args.size() && args[i].value != ":::" && args[i].value != "::::"; ++i) inner.push_back(args[i]);
      // xargs runs echo when no command is given.
      if (inner.empty() && name == "xargs") inner.push_back({"echo", true, "echo"});
      // The names that arrive through the input are not visible here, so a deletion is refused
      // whatever operands it shows. Other commands are judged with the words they have.
      if (!inner.empty() && isRemoval(inner, st)) {
        deny(name == "xargs" ? "quillet: piped deletion via xargs rm is not allowed — files must go to Trash"
                             : "quillet: deletion through 'parallel' is not allowed — run rm as a command of its own (files go to Trash)");
        return std::vector<Arg>{};
      }
      return inner;
    }
    return std::nullopt;
  }

  // Whether `args` (after any prefixes) runs a removal program.
  bool isRemoval(const std::vector<Arg>& args, State& st) {
    // The trial run gets a Reach of its own, so peeling prefixes here leaves the caller's flags
    // and message name as they were.
    Reach probe;
    std::vector<Arg> a = args;
    for (int round = 0; round < 32 && !a.empty() && a[0].known; ++round) {
      const std::string name = rulebook::programName(a[0].value);
      if (rulebook::findRemovalProgram(name)) return true;
      // These two count as removals whatever their arguments are, since both can take files away:
      // mv onto /dev/null, gio with remove.
      if (name == "mv" || name == "gio") return true;
      const bool wasDenied = denied_;
      auto inner = peelPrefix(name, a, st, probe);
      // peelPrefix may record a denial itself, for example for an env -S text it cannot parse.
      // That first reason stands, and callers find it in denied_.
      if (!wasDenied && denied_) return false;
      if (!inner) return false;
      a = std::move(*inner);
    }
    return false;
  }

  std::optional<std::vector<Arg>> envPrefix(const std::vector<Arg>& args, State& st, Reach& reach) {
    setVia(reach, "env");
    size_t i = 1;
    while (i < args.size()) {
      const std::string& w = args[i].value;
      if (w == "--") {
        ++i;
        break;
      }
      // An empty environment has no PATH from the session, so the wrappers cannot be relied on to
      // be found.
      if (w == "-i" || w == "--ignore-environment" || w == "-") {
        reach.pathReset = true;
        ++i;
      } else if (w == "-u" || w == "--unset") {
        if (i + 1 < args.size() && args[i + 1].value == "PATH") reach.pathReset = true;
        i += 2;
      } else if (w.starts_with("--unset=")) {
        if (w == "--unset=PATH") reach.pathReset = true;
        ++i;
      } else if (w == "-C" || w == "--chdir") {
        if (i + 1 < args.size()) cd(args[i + 1], st);
        i += 2;
      } else if (w == "-S" || w == "--split-string" || w.starts_with("-S") || w.starts_with("--split-string=")) {
        const bool separate = w == "-S" || w == "--split-string";
        Arg text = separate ? (i + 1 < args.size() ? args[i + 1] : Arg{}) : args[i];
        // The text may be joined to the option. '-Srm x' loses two characters, the long form
        // everything up to and including its equals sign.
        if (!separate) text.value = w.substr(w[1] == 'S' ? 2 : std::string_view("--split-string=").size());
        if (!text.known) {
          denyUnknown(text);
          return std::vector<Arg>{};
        }
        auto parsed = shellparse::parseScript(text.value);
        // The parser is used here only to split the text into words, so it must come out as
        // exactly one command.
        if (!parsed || parsed->commands.size() != 1) {
          denyUnreadable("env -S");
          return std::vector<Arg>{};
        }
        std::vector<Arg> out;
        for (const auto& word : parsed->commands[0].words) {
          for (auto& a : expand(word, st)) out.push_back(std::move(a));
        }
        // Words after the split text become further arguments: 'env -S "rm -f" x' is judged as 'rm
        // -f x'.
        const auto rest = from(args, i + (separate ? 2 : 1));
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
      } else if (w.size() > 1 && w[0] == '-') {
        ++i;
      } else if (w.find('=') != std::string::npos && w[0] != '=' && w[0] != '/') {
        // A replaced PATH need not lead to the wrappers, so it is treated like a cleared one.
        if (w.starts_with("PATH=")) reach.pathReset = true;
        ++i;
      } else {
        break;
      }
    }
    return from(args, i);
  }

  void cd(const Arg& to, State& st) {
    // The previous directory is not tracked, so after 'cd -' the location is unknown, just as
    // after a folder that only the run can tell.
    if (!to.known || to.value == "-") {
      st.cwdKnown = false;
      return;
    }
    if (to.value.starts_with("/")) {
      st.cwd = cleanPath(to.value);
      st.cwdKnown = true;
    } else if (st.cwdKnown) {
      st.cwd = cleanPath(joinPath(st.cwd, to.value));
    }
  }

  // The text a shell is asked to run (sh -c TEXT, watch, flock -c).
  void shellText(const Arg& text, State& st, Reach reach, bool login) {
    if (!text.known) return denyUnreadable("the text given to a shell is only known when it runs");
    // A child shell cannot change the directory or the variables of the one that started it, so it
    // works on a copy.
    State copy = st;
    Reach inner = reach;
    if (login) {
      // A login shell's profile puts the system's PATH back first.
      inner.pathReset = true;
      if (inner.via.empty()) inner.via = "a login shell";
    }
    nested(text.value, copy, inner);
  }

  void nested(std::string_view text, State& st, const Reach& reach) {
    // Inner texts can nest, so the former value is put back afterwards; otherwise commands that
    // follow 'sudo sh -c ...' on the same line would be judged as if sudo ran them too.
    const Reach saved = outerReach_;
    outerReach_ = reach;
    ++nestedLevel_;
    script(text, st, reach.depth + 1, false);
    --nestedLevel_;
    outerReach_ = saved;
  }

  // Program text read from standard input: here-documents and here-strings.
  std::string stdinText(const Reach& reach) const {
    std::string text;
    if (!reach.cmd) return text;
    for (const auto& r : reach.cmd->redirections) {
      if (r.op == "<<" || r.op == "<<-") text += r.body;
      // The shell adds a newline to the end of a here-string, so the judged text gets one as well.
      if (r.op == "<<<") text += r.target.text() + "\n";
    }
    return text;
  }

  void judgeProgram(const std::string& name, const std::vector<Arg>& args, State& st, Reach reach) {
    // Reach through an enclosing shell string: its prefixes count for what it runs.
    if (nestedLevel_ > 0) {
      // In "sudo sh -c 'rm x'" the inner rm has no prefix of its own. Taking over the outer flags
      // tells settleRemoval that the session's PATH is gone and that sudo is the name to report.
      reach.direct = false;
      reach.pathReset = reach.pathReset || outerReach_.pathReset;
      if (reach.via.empty()) reach.via = outerReach_.via;
      reach.singlePlain = false;
    }
    if (name == "cd" || name == "pushd") {
      if (args.size() < 2) {
        st.cwd = s_.home;
        st.cwdKnown = true;
      } else {
        // Steps over a '--' so that 'cd -- dir' goes to dir.
        cd(args[args.size() > 2 && args[1].value == "--" ? 2 : 1], st);
      }
      return;
    }
    if (name == "popd") {
      // The directory stack is not tracked, so the place popd returns to is unknown.
      st.cwdKnown = false;
      return;
    }
    if (name == "export" || name == "declare" || name == "typeset" || name == "local" || name == "readonly") {
      for (size_t i = 1; i < args.size(); ++i) {
        const size_t eq = args[i].value.find('=');
        if (args[i].value.starts_with("-") || eq == std::string::npos) continue;
        std::string var = args[i].value.substr(0, eq);
        if (!var.empty() && var.back() == '+') var.pop_back();
        st.vars[var] = args[i].known ? Value{{args[i].value.substr(eq + 1)}, true} : Value{{}, false};
      }
      return;
    }
    if (name == "unset") {
      // The name is stored as empty rather than erased: with no entry, lookup would fall back to
      // the environment and find the old value again.
      for (size_t i = 1; i < args.size(); ++i) st.vars[args[i].value] = Value{{""}, true};
      return;
    }
    if (name == "eval") {
      std::string text;
      for (size_t i = 1; i < args.size(); ++i) {
        if (!args[i].known) return;  // only known when run: what produces it was judged
        text += (i > 1 ? " " : "") + args[i].value;
      }
      // Passes the caller's own state, because eval runs in the current shell: in "eval 'cd /tmp';
      // rm x" the x is looked for in /tmp.
      return nested(text, st, reach);
    }
    if (rulebook::isShellProgram(name)) return shell(args, st, reach);
    if (name == "find") return find(args, st, reach);
    if (name == "git") return git(args, st);
    if (name == "trash-empty" || (name == "gio" && args.size() > 2 && args[1].value == "trash" &&
                                  (args[2].value == "--empty"))) {
      return deny("quillet: emptying the Trash deletes its files for good — it is not allowed here");
    }
    if (name == "gio" && args.size() > 1 && args[1].value == "remove") {
      // Dropping the first word puts 'remove' where the program name is expected, so that
      // operands, which starts at index 1, finds the files.
      std::vector<Arg> rest = from(args, 1);
      // No wrapper is claimed for this form, so unless it can be rewritten, settleRemoval refuses
      // it.
      return removal("gio remove", rest, {}, false, st, reach);
    }
    if (const auto* r = rulebook::findRemovalProgram(name)) {
      return removal(name, args, r->valueOptions, r->wrapped, st, reach);
    }
    if (const auto* w = rulebook::findWritingProgram(name)) return writer(*w, args, st, reach);
    if (const auto* lang = rulebook::findInterpreter(name)) return interpreter(*lang, args, reach);
  }

  // Gives positions rather than copies, so callers can reach the value, the written word and the
  // pattern of each operand.
  std::vector<size_t> operands(const std::vector<Arg>& args, std::span<const std::string_view> valueOptions) {
    std::vector<size_t> out;
    bool options = true;
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string& w = args[i].value;
      // Only a known word can be taken for an option. An unknown one counts as an operand, which
      // makes the path checks refuse it instead of skipping it.
      if (options && args[i].known && w == "--") {
        options = false;
        continue;
      }
      if (options && args[i].known && w.size() > 1 && w[0] == '-') {
        for (auto o : valueOptions) {
          if (w == o) ++i;
        }
        continue;
      }
      out.push_back(i);
    }
    return out;
  }

  void removal(const std::string& name, const std::vector<Arg>& args, std::span<const std::string_view> valueOptions,
               bool wrapped, State& st, const Reach& reach) {
    const auto ops = operands(args, valueOptions);
    for (size_t i : ops) {
      // All targets must pass before the way of deleting is settled; the first refused one stops
      // the command as a whole.
      if (!remove(args[i], st)) return;
    }
    // Nothing is named for deletion, as in 'rm --help', so there is nothing to redirect.
    if (ops.empty()) return;
    settleRemoval(name, args, wrapped, reach);
  }

  // A removal whose every target may go: to the Trash through a rewrite, through the wrapper
  // on PATH, or refused when neither can take it.
  void settleRemoval(const std::string& name, const std::vector<Arg>& args, bool wrapped, const Reach& reach) {
    // The rewrite replaces the whole command, so how the program was found does not matter.
    if (reach.singlePlain && reach.direct) {
      Removal r;
      r.program = name;
      if (name == "unlink") {
        // Exactly one name, taken literally (the rewrite never expands it).
        if (operandWords(*reach.cmd, name).size() != 1) return;
        r.literalOne = true;
        r.literalValue = reach.cmd->words.back().text();
      } else {
        // The operand words exactly as written, so the shell expands them as it would have.
        r.operandsRaw = operandWords(*reach.cmd, name);
        if (r.operandsRaw.empty()) return;
      }
      // Only recorded: decision turns it into the new command text.
      removal_ = std::move(r);
      return;
    }
    // If the rulebook marks rm as wrapped, 'cd a && rm x' ends here without a denial, while 'cd a
    // && /bin/rm x' gets past the wrapper and is refused by the next test.
    if (wrapped && !reach.absolute && !reach.pathReset) return;  // the wrapper on PATH takes it
    if (reach.absolute && !reach.pathReset && wrapped) {
      return deny("quillet: use 'rm' instead of '" + args[0].raw + "' — quillet redirects rm to Trash");
    }
    if (!reach.via.empty()) {
      return deny("quillet: deletion through '" + reach.via +
                  "' is not allowed — run rm as a command of its own (files go to Trash)");
    }
    deny("quillet: '" + name + "' inside a longer command is not allowed — run it as a command of its own (files go to Trash)");
  }

  // The operand words of the single command, as written: words after the program (and after
  // `command`/its options) that are not options, `--` ending the options.
  static std::vector<std::string> operandWords(const SimpleCommand& cmd, const std::string& name) {
    std::vector<std::string> out;
    size_t i = 0;
    // Skip to the program word itself.
    while (i < cmd.words.size() && rulebook::programName(cmd.words[i].text()) != rulebook::programName(name.substr(0, name.find(' ')))) ++i;
    ++i;
    // The program takes two words here, so the second has to be skipped as well.
    if (name == "gio remove") ++i;
    const auto* r = rulebook::findRemovalProgram(name);
    bool options = true;
    for (; i < cmd.words.size(); ++i) {
      const std::string t = cmd.words[i].text();
      if (options && t == "--") {
        options = false;
        continue;
      }
      if (options && t.size() > 1 && t[0] == '-') {
        if (r) {
          for (auto o : r->valueOptions) {
            if (t == o) ++i;
          }
        }
        continue;
      }
      // In 'mv a b /dev/null' only a and b go to the Trash; the last word is where they were sent.
      if (name == "mv /dev/null" && i + 1 == cmd.words.size()) break;  // the /dev/null itself
      out.push_back(cmd.words[i].raw);
    }
    return out;
  }

  void writer(const rulebook::WritingProgram& program, const std::vector<Arg>& args, State& st, const Reach& reach) {
    const auto ops = operands(args, program.valueOptions);
    switch (program.kind) {
      case Writer::Tee:
      case Writer::Truncate:
        for (size_t i : ops) {
          if (!write(args[i], st, "write to")) return;
        }
        return;
      case Writer::Dd:
        for (const auto& a : args) {
          if (a.value.starts_with("of=")) {
            // Cuts 'of=' from both the value and the written word, so 'of=/tmp/x' is judged and
            // reported as /tmp/x.
            Arg target{a.value.substr(3), a.known, a.raw.substr(std::min<size_t>(3, a.raw.size()))};
            if (!write(target, st, "write to")) return;
          }
        }
        return;
      case Writer::SedInPlace: {
        bool inPlace = false, scriptGiven = false;
        for (size_t i = 1; i < args.size(); ++i) {
          const std::string& w = args[i].value;
          if (w == "-e" || w == "--expression" || w == "-f" || w == "--file") scriptGiven = true;
          // Besides the long form, a cluster of short options counts when an i stands before the
          // first dot: '-ni' does, and so does '-i.bak', with i at 1 and the dot at 2. Letters
          // after the dot belong to the backup suffix.
          if (w.starts_with("--in-place") || (w.size() > 1 && w[0] == '-' && w[1] != '-' && w.find('i') != std::string::npos &&
                                               w.find('i') < (w.find('.') == std::string::npos ? w.size() : w.find('.')))) {
            inPlace = true;
          }
        }
        if (!inPlace) return;
        // Without -e or -f the first operand is the sed script, not a file: in 'sed -i s/a/b/ f'
        // the check starts at f.
        for (size_t k = scriptGiven ? 0 : 1; k < ops.size(); ++k) {
          if (!write(args[ops[k]], st, "write to")) return;
        }
        return;
      }
      case Writer::Copy:
      case Writer::Move:
      case Writer::Link:
      case Writer::Install:
        return copyLike(program, args, ops, st, reach);
    }
  }

  void copyLike(const rulebook::WritingProgram& program, const std::vector<Arg>& args, const std::vector<size_t>& ops,
                State& st, const Reach& reach) {
    std::optional<Arg> targetDir;
    bool dirsOnly = false;
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string& w = args[i].value;
      if ((w == "-t" || w == "--target-directory") && i + 1 < args.size()) targetDir = args[i + 1];
      // The option with its equals sign is 19 characters long. The written word is kept whole for
      // the message.
      if (w.starts_with("--target-directory=")) targetDir = Arg{w.substr(19), args[i].known, args[i].raw};
      if (program.kind == Writer::Install && w == "-d") dirsOnly = true;
    }
    const std::string_view verb =
        program.kind == Writer::Move ? "move to" : program.kind == Writer::Copy ? "copy to" : "write to";
    // With -d the operands are all folders to create, so there is no source and each of them is
    // judged as a write.
    if (dirsOnly) {
      for (size_t i : ops) {
        if (!write(args[i], st, verb)) return;
      }
      return;
    }
    std::vector<size_t> sources = ops;
    std::optional<Arg> dest = targetDir;
    if (!dest) {
      if (ops.size() < 2) return;
      // Without a target folder the last operand is the destination: 'cp a b c' writes to c and
      // reads a and b.
      dest = args[ops.back()];
      sources.pop_back();
    }
    // mv … /dev/null: the sources are deleted.
    auto destAbs = dest->known ? std::optional(dest->value) : std::nullopt;
    if (program.kind == Writer::Move && destAbs && cleanPath(*destAbs) == "/dev/null") {
      for (size_t i : sources) {
        if (!remove(args[i], st)) return;
      }
      // Passes false for the wrapper, so this form is either rewritten as a single plain command
      // or refused.
      return settleRemoval("mv /dev/null", args, false, reach);
    }
    if (!write(*dest, st, verb)) return;
    if (program.kind == Writer::Move) {
      for (size_t i : sources) {
        // A move takes the source away from its place, so it must pass the deletion rules too. The
        // sources of a copy are only read and are not checked.
        if (!remove(args[i], st, "move")) return;
      }
    }
    // cp /dev/null f, ln -sf /dev/null f, install /dev/null f: an existing file emptied.
    if (program.kind != Writer::Move && !targetDir) {
      for (size_t i : sources) {
        if (!(args[i].known && cleanPath(args[i].value) == "/dev/null")) continue;
        auto abs = absoluteOf(*dest, st);
        // Only an existing file can lose its contents, so 'cp /dev/null new.txt' passes while
        // new.txt does not exist. A folder as destination is not emptied either.
        if (abs && platform::pathExists(*abs) && !platform::isDirectory(*abs)) {
          return deny("quillet: emptying '" + dest->raw + "' through /dev/null is not allowed — " +
                      std::string(kTrashTail));
        }
      }
    }
  }

  void shell(const std::vector<Arg>& args, State& st, const Reach& reach) {
    bool command = false, login = false;
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string& w = args[i].value;
      if (w == "--login") {
        login = true;
        continue;
      }
      if (w == "-o" || w == "+o" || w == "-O" || w == "+O" || w == "--rcfile" || w == "--init-file") {
        // These options take the next word as their value, which must not be mistaken for a script
        // file or for the command text.
        ++i;
        continue;
      }
      if (w == "--" || w == "-") {
        if (command && i + 1 < args.size()) return shellText(args[i + 1], st, reach, login);
        break;
      }
      if (w.size() > 1 && (w[0] == '-' || w[0] == '+') && w[1] != '-') {
        // Short options may be joined. With "bash -lc 'rm x'" the one word sets both flags and the
        // next is the text; the login flag then makes shellText treat the session's PATH as
        // replaced.
        if (w[0] == '-' && w.find('c') != std::string::npos) command = true;
        if (w[0] == '-' && w.find('l') != std::string::npos) login = true;
        continue;
      }
      if (w.starts_with("--")) continue;
      if (command) return shellText(args[i], st, reach, login);
      return;  // a script file: the wrappers guard what it runs
    }
    // Here -c came without a text. The shell then has no command to run and does not fall back to
    // standard input.
    if (command) return;
    // With neither a text nor a script file the shell reads its program from standard input, as in
    // "bash <<< 'rm x'".
    const std::string text = stdinText(reach);
    if (!text.empty()) shellText(Arg{text, true, text}, st, reach, login);
  }

  void find(const std::vector<Arg>& args, State& st, const Reach& reach) {
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string& w = args[i].value;
      if (w == "-delete") {
        return deny("quillet: find with -delete or -exec rm is not allowed — files must go to Trash");
      }
      if (w != "-exec" && w != "-execdir" && w != "-ok" && w != "-okdir") continue;
      std::vector<Arg> inner;
      // Collects the command up to its closing ';' or '+', and leaves the index there so that the
      // outer loop goes on with the rest of the expression.
      for (++i; i < args.size() && args[i].value != ";" && args[i].value != "+"; ++i) inner.push_back(args[i]);
      if (inner.empty()) continue;
      if (isRemoval(inner, st)) {
        return deny("quillet: find with -delete or -exec rm is not allowed — files must go to Trash");
      }
      // Works on a copy, since one find may hold several commands. Marking find as the prefix
      // rules out a rewrite, which would replace the whole find with the inner command.
      Reach r = reach;
      setVia(r, "find");
      r.singlePlain = false;
      program(inner, st, r);
      if (denied_) return;
    }
  }

  void git(const std::vector<Arg>& args, State& st) {
    State here = st;
    size_t i = 1;
    while (i < args.size() && args[i].value.starts_with("-")) {
      const std::string& w = args[i].value;
      if (w == "-C" && i + 1 < args.size()) {
        cd(args[i + 1], here);
        i += 2;
      } else if (w == "-c" || w == "--git-dir" || w == "--work-tree" || w == "--namespace") {
        // These options take a separate value, which would otherwise be read as the subcommand.
        i += 2;
      } else {
        ++i;
      }
    }
    if (i >= args.size()) return;
    const std::string sub = args[i].value;
    auto has = [&](std::string_view flag) {
      for (size_t k = i + 1; k < args.size(); ++k) {
        if (args[k].value == flag) return true;
      }
      return false;
    };
    auto shortFlag = [&](char f) {
      for (size_t k = i + 1; k < args.size(); ++k) {
        const std::string& w = args[k].value;
        // Looks inside joined short options, so '-fdx' holds f. Words with two dashes are left
        // out, because their letters are not flags.
        if (w.size() > 1 && w[0] == '-' && w[1] != '-' && w.find(f) != std::string::npos) return true;
      }
      return false;
    };
    // A dry run only lists files, so '-n' lets the command through even next to '-f'.
    if (sub == "clean" && (shortFlag('f') || has("--force")) && !shortFlag('n') && !has("--dry-run")) {
      return deny("quillet: 'git clean' deletes files for good — " + std::string(kTrashTail));
    }
    const std::string discard = "' throws away changes for good — commit or stash them first (git stash)";
    if (sub == "reset" && has("--hard")) return deny("quillet: 'git reset --hard" + discard);
    if (sub == "checkout" && (has("--") || has(".") || shortFlag('f') || has("--force"))) {
      return deny("quillet: 'git checkout" + std::string(has("--") ? " --" : "") + discard);
    }
    // With --staged alone, restore changes only the index and leaves the files as they are.
    // Without it, or with --worktree beside it, files in the working tree are overwritten.
    if (sub == "restore" && !((has("--staged") || shortFlag('S')) && !has("--worktree") && !shortFlag('W'))) {
      return deny("quillet: 'git restore" + discard);
    }
  }

  void interpreter(const rulebook::Interpreter& lang, const std::vector<Arg>& args, const Reach& reach) {
    std::string code;
    bool fromStdin = true;
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string& w = args[i].value;
      if (rulebook::isCodeOption(lang.language, w) || (i == 1 && w == "eval" && lang.language == rulebook::Language::Node)) {
        // Code that is only known when it runs is searched in its written form instead.
        if (i + 1 < args.size()) code = args[i + 1].known ? args[i + 1].value : args[i + 1].raw;
        fromStdin = false;
        break;
      }
      // Python's -m runs a module, so standard input is not its program. The test on the last
      // letter also covers joined options such as '-Im'.
      if (w == "-m" || (w.size() > 1 && w[0] == '-' && lang.language == rulebook::Language::Python && w.back() == 'm')) {
        fromStdin = false;
        break;
      }
      // A lone dash asks for the program on standard input, so the flag stays true.
      if (w == "-") break;
      if (!w.starts_with("-")) {
        fromStdin = false;  // a program file: the interpreter wrappers guard it
        break;
      }
    }
    if (fromStdin) {
      code = stdinText(reach);
      // Fed by the stage before it (`echo … | python3`): the whole command line is its program.
      if (code.empty() && reach.cmd && reach.cmd->inPipeline) code = std::string(input_);
    }
    if (!code.empty() && rulebook::codeDeletes(lang.language, code)) {
      deny("quillet: file deletion via " + std::string(lang.label) + " is not allowed — " + std::string(kTrashTail));
    }
  }

  const JudgeSettings& s_;
  std::string_view input_;
  std::string root_;
  bool denied_ = false;
  std::string reason_;
  std::optional<Removal> removal_;
  // Describes the command that started the inner text being judged, and is read only while
  // nestedLevel_ is above zero.
  Reach outerReach_;
  int nestedLevel_ = 0;
};

}  // namespace

Decision judgeCommand(std::string_view command, const std::string& cwd, const JudgeSettings& settings) {
  Judge judge(settings, command);
  // Relative words are joined to this folder, so it has to be absolute; an empty one counts as the
  // root.
  judge.run(command, cleanPath(cwd));
  return judge.decision();
}

Decision judgeFileEdit(std::string_view path, const std::string& cwd, const JudgeSettings& settings) {
  if (path.empty()) return {};
  const std::string raw(path);
  // The path comes from a file tool and not from a shell, so '~', '*' and '$' are ordinary
  // characters here and nothing is expanded.
  const std::string abs = cleanPath(raw[0] == '/' ? raw : joinPath(cleanPath(cwd), raw));
  // An edit goes through a link to the file behind it, so the last component is resolved too, as
  // it is for a redirection.
  const std::string resolved = resolveFull(abs);
  if (isHarmlessDevice(abs) || isHarmlessDevice(resolved)) return {};
  if (rulebook::isProtected(abs, rulebook::kHook) || rulebook::isProtected(resolved, rulebook::kHook)) {
    return {Decision::Kind::Deny, "quillet: can't modify '" + raw + "' — it's a system file", ""};
  }
  if (settings.boundaryOn && !settings.workspace.empty()) {
    const std::string clean = cleanPath(settings.workspace);
    auto real = platform::canonicalPath(clean);
    const std::string root = real ? *real : clean;
    if (!(resolved == root || resolved.starts_with(root == "/" ? root : root + "/"))) {
      return {Decision::Kind::Deny,
              "quillet: can't modify '" + raw + "' — it's outside your workspace. " + std::string(kBoundaryHint), ""};
    }
  }
  return {};
}

}  // namespace quillet::hook
