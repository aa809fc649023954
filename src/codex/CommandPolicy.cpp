/*
 * Judges a command line by splitting it into simple commands and walking them in order, with a
 * working directory that cd changes, until one is refused. judgeLine and judgeCommand call each
 * other: a shell's -c text goes back to judgeLine and a find -exec command to judgeCommand, and a
 * depth passed along bounds the recursion. Before a command is judged, peel strips assignments,
 * env and other prefixes, so that the decision rests on the program behind them. The unwrapping
 * functions reuse the same helpers to produce text and decide nothing.
 */
#include "codex/CommandPolicy.h"

#include <re2/re2.h>

#include <array>
#include <filesystem>
#include <optional>
#include <span>

#include "core/PathText.h"
#include "codex/ShellWords.h"
#include "core/Strings.h"
#include "rulebook/Rulebook.h"

namespace quillet::codex {

namespace {

constexpr std::string_view kSystemFileReason = "can't delete '%s' — system file";
constexpr std::string_view kAbsoluteRmReason = "use 'rm' instead of '%s' — quillet redirects rm to Trash";
constexpr std::string_view kNoRmReason = "use 'rm' for file deletion — quillet redirects it to Trash";
constexpr std::string_view kTooDeepReason = "can't check this command — it nests too deeply";
constexpr std::string_view kUnreadableReason = "can't check this command — %s";

// Nested shells and find -exec commands are still judged at depth 16 and refused at 17. peel uses
// the same number as its limit on rounds.
constexpr int kMaxDepth = 16;

// The format must contain "%s", since replace throws when find returns npos. The value goes in as
// it is, so a "%s" inside it is not expanded.
std::string fill(std::string_view format, std::string_view value) {
  std::string out(format);
  out.replace(out.find("%s"), 2, value);
  return out;
}

PolicyDecision refused(std::string reason) { return {false, std::move(reason)}; }

std::string baseName(std::string_view word) {
  while (word.size() > 1 && word.back() == '/') word.remove_suffix(1);
  // "/usr/bin/rm" gives "rm", and a word without a slash is returned whole. "/" keeps its one
  // slash in the loop above and gives an empty name.
  const size_t slash = word.rfind('/');
  return std::string(slash == std::string_view::npos ? word : word.substr(slash + 1));
}


// The protected locations are the rulebook's, for Codex: a narrower list than the hook's (see
// rulebook/Rulebook.h for why).
bool deletesProtected(std::string_view absolute) {
  return rulebook::deletionPatternIsProtected(cleanPath(absolute), rulebook::kCodex);
}

// True for a shell NAME=value word: "A_1=x" passes, while "=x" and "1A=x" do not. The eq == 0 test
// also guarantees that word[0] exists for the digit check at the end.
bool isAssignment(std::string_view word) {
  const size_t eq = word.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  for (char c : word.substr(0, eq)) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return !std::isdigit(static_cast<unsigned char>(word[0]));
}

bool isShell(std::string_view name) {
  // The full match keeps "shred" from passing as "sh", while the trailing class admits versioned
  // names such as "bash5.2" or "ksh93".
  static const RE2 kShell("(?:sh|bash|rbash|zsh|dash|ksh|mksh|lksh|oksh|pdksh|ash|yash|posh|fish|csh|tcsh)[0-9.-]*");
  return RE2::FullMatch(name, kShell);
}

bool isPython(std::string_view name) {
  const auto* interpreter = rulebook::findInterpreter(name);
  return interpreter && interpreter->language == rulebook::Language::Python;
}

bool pythonDeletes(std::string_view text) { return rulebook::codeDeletes(rulebook::Language::Python, text); }

// Prefixes that run the command after their options. Options listed here take a separate value.
struct Prefix {
  std::string_view name;
  // Matched by exact spelling: `-n 5` skips two words, while `-n5` and `--adjustment=5` match
  // nothing here and skip one, value included. An option missing from the list would have its
  // value taken for the program.
  std::vector<std::string_view> valueOptions;
  int operandsBeforeCommand = 0;  // `timeout 5 cmd`: the duration
};

// Looked up by base name in peel. env and busybox are absent because peel handles them itself.
const std::vector<Prefix>& prefixes() {
  static const std::vector<Prefix> kPrefixes = {
      {"command", {}, 0},
      {"builtin", {}, 0},
      {"exec", {"-a"}, 0},
      {"nohup", {}, 0},
      {"time", {"-o", "-f", "--output", "--format"}, 0},
      {"nice", {"-n", "--adjustment"}, 0},
      {"timeout", {"-s", "-k", "--signal", "--kill-after"}, 1},
      {"sudo", {"-u", "-g", "-C", "-D", "-h", "-p", "-r", "-t", "-U", "-R", "-T", "--user", "--group",
                "--chdir", "--prompt", "--role", "--type", "--other-user", "--host", "--close-from",
                "--chroot", "--command-timeout"},
       0},
      {"doas", {"-u", "-C"}, 0},
      {"xargs", {"-I", "-n", "-L", "-P", "-d", "-E", "-s", "-a", "--max-args", "--max-lines", "--max-procs",
                 "--delimiter", "--eof", "--max-chars", "--arg-file"},
       0},
      {"stdbuf", {"-i", "-o", "-e", "--input", "--output", "--error"}, 0},
      {"setsid", {}, 0},
      {"ionice", {"-c", "-n", "-p", "--class", "--classdata"}, 0},
      {"unbuffer", {}, 0},
  };
  return kPrefixes;
}

// The words after a prefix's options and operands; empty when no command follows.
std::vector<std::string> afterOptions(std::span<const std::string> words, const Prefix& prefix) {
  size_t i = 1;
  int operands = prefix.operandsBeforeCommand;
  while (i < words.size()) {
    const std::string& w = words[i];
    if (w == "--") {
      ++i;
      break;
    }
    if (w.size() > 1 && w[0] == '-') {
      bool takesValue = false;
      for (auto opt : prefix.valueOptions) takesValue = takesValue || w == opt;
      i += takesValue ? 2 : 1;
      continue;
    }
    // An assignment does not end the scan for sudo, so options that follow it are still skipped.
    if (prefix.name == "sudo" && isAssignment(w)) {
      ++i;
      continue;
    }
    break;
  }
  // Operands come after the options: for `timeout -s KILL 5 rm x`, the loop stops at index 3, this
  // step moves to 4, and `rm x` is returned.
  for (; operands > 0 && i < words.size(); --operands) ++i;
  // A value option in last place moves i past the end (`nice -n` has two words and reaches 3), so
  // i is clamped before it becomes an iterator.
  return {words.begin() + static_cast<std::ptrdiff_t>(std::min(i, words.size())), words.end()};
}

// `env`'s options and assignments peeled; `-C dir` moves the working directory and `-S text`
// splits its text into words.
std::vector<std::string> afterEnv(std::span<const std::string> words, std::string& cwd) {
  size_t i = 1;
  while (i < words.size()) {
    const std::string& w = words[i];
    if (w == "--") {
      ++i;
      break;
    }
    if (w == "-u" || w == "--unset") {
      i += 2;
    } else if (w == "-C" || w == "--chdir") {
      // The caller's cwd is changed in place, so later relative operands are resolved from the new
      // folder: "/a" with `-C b` becomes "/a/b". A trailing -C without a folder changes nothing.
      if (i + 1 < words.size()) cwd = words[i + 1][0] == '/' ? words[i + 1] : cwd + "/" + words[i + 1];
      i += 2;
    } else if (w == "-S" || w == "--split-string" || w.starts_with("-S") || w.starts_with("--split-string=")) {
      // The text is either the next word or the rest of this one. The second character tells
      // `-Stext`, which drops two characters, from the long form, which drops everything through
      // "=".
      std::string text = w == "-S" || w == "--split-string"
                             ? (i + 1 < words.size() ? words[i + 1] : "")
                             : w.substr(w[1] == 'S' ? 2 : std::string_view("--split-string=").size());
      i += (w == "-S" || w == "--split-string") ? 2 : 1;
      auto split = splitCommandLine(text);
      std::vector<std::string> out = !split || split->empty() ? std::vector<std::string>{} : split->front();
      // The split words go ahead of the remaining ones: `env -S 'rm -f' x` gives `rm -f x`.
      // Assignments or prefixes among them are left for peel's next round.
      out.insert(out.end(), words.begin() + static_cast<std::ptrdiff_t>(std::min(i, words.size())), words.end());
      return out;
    } else if (w.size() > 1 && w[0] == '-') {
      ++i;
    } else if (isAssignment(w)) {
      ++i;
    } else {
      break;
    }
  }
  return {words.begin() + static_cast<std::ptrdiff_t>(std::min(i, words.size())), words.end()};
}

// Leading assignments and every prefix removed: the program that really runs, with its words.
std::vector<std::string> peel(std::vector<std::string> words, std::string& cwd) {
  // Each round removes one layer: `A=1 sudo env B=2 nice rm x` becomes `env B=2 nice rm x`, then
  // `nice rm x`, then `rm x`, which matches no prefix and is returned.
  for (int round = 0; round < kMaxDepth; ++round) {
    size_t skip = 0;
    while (skip < words.size() && isAssignment(words[skip])) ++skip;
    if (skip > 0) words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(skip));
    // Nothing is left after a line of assignments alone or a prefix without a command, so this
    // must come before words[0] is read.
    if (words.empty()) return words;
    const std::string name = baseName(words[0]);
    if (name == "env") {
      words = afterEnv(words, cwd);
      continue;
    }
    if (name == "busybox" && words.size() > 1) {
      words.erase(words.begin());
      continue;
    }
    const Prefix* prefix = nullptr;
    for (const auto& p : prefixes()) {
      if (p.name == name) prefix = &p;
    }
    if (!prefix) return words;
    words = afterOptions(words, *prefix);
  }
  return words;
}

// For a shell: the text it is asked to run with -c (in any flag cluster), if any.
std::optional<std::string> shellScript(std::span<const std::string> words) {
  // Remembers that -c was seen, because the script is the first operand after all the options and
  // not always the next word: `bash -c -e 'rm x'` still gives `rm x`.
  bool command = false;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--" || w == "-") {
      return command && i + 1 < words.size() ? std::optional(words[i + 1]) : std::nullopt;
    }
    // These options take the next word as their value. Without the skip, "pipefail" in `bash -c -o
    // pipefail 'rm x'` would be returned as the script.
    if (w == "-o" || w == "+o" || w == "-O" || w == "+O" || w == "--rcfile" || w == "--init-file") {
      ++i;
      continue;
    }
    if (w.size() > 1 && (w[0] == '-' || w[0] == '+')) {
      // Only single-dash clusters such as `-lc` count. Long options are excluded because names
      // like `--norc` contain a "c" too.
      if (w[0] == '-' && w[1] != '-' && w.find('c') != std::string::npos) command = true;
      continue;
    }
    return command ? std::optional(w) : std::nullopt;
  }
  return std::nullopt;
}

PolicyDecision judgeLine(std::string_view line, std::string cwd, int depth);

// Expects peeled, non-empty words with the program first. Operands are checked before the
// program's own path, so an absolute rm aimed at a protected folder is refused with the folder as
// the reason.
PolicyDecision judgeDeletion(const std::vector<std::string>& words, const std::string& cwd) {
  bool options = true;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (options && w == "--") {
      options = false;
      continue;
    }
    if (options && w.size() > 1 && w[0] == '-') continue;
    // Expansions cannot be resolved here; the Trash wrapper still catches what they name.
    if (w.empty() || w[0] == '~' || w[0] == '$') continue;
    std::string path;
    if (w[0] == '/') {
      path = w;
    } else if (!cwd.empty()) {
      // Joined as plain text: "/srv" and "../etc" give "/srv/../etc", which deletesProtected
      // cleans before matching.
      path = cwd + "/" + w;
    } else {
      continue;
    }
    // The reason quotes the operand as it was typed, not the joined path.
    if (deletesProtected(path)) return refused(fill(kSystemFileReason, w));
  }
  if (words[0].starts_with("/")) return refused(fill(kAbsoluteRmReason, words[0]));
  return {};
}

// cwd is a copy, so a folder set by `env -C` holds for this command and not for its neighbours.
// line is the text the command came from, needed for the Python check.
PolicyDecision judgeCommand(std::vector<std::string> words, std::string cwd, std::string_view line, int depth) {
  if (depth > kMaxDepth) return refused(std::string(kTooDeepReason));
  words = peel(std::move(words), cwd);
  if (words.empty()) return {};
  const std::string name = baseName(words[0]);
  if (isShell(name)) {
    if (auto script = shellScript(words)) return judgeLine(*script, cwd, depth + 1);
    return {};
  }
  if (name == "rm" || name == "unlink") return judgeDeletion(words, cwd);
  // Checked on the whole line too, so that a program fed in by a here-document is seen.
  if (isPython(name) && (pythonDeletes(joinWords(words)) || pythonDeletes(line))) {
    return refused(std::string(kNoRmReason));
  }
  if (name == "find") {
    for (size_t i = 1; i < words.size(); ++i) {
      if (words[i] == "-delete") return refused(std::string(kNoRmReason));
      if (words[i] != "-exec" && words[i] != "-execdir" && words[i] != "-ok" && words[i] != "-okdir") continue;
      std::vector<std::string> sub;
      // Collects the words up to the terminator and leaves i on it, so the outer loop carries on
      // and judges every further -exec of the same find.
      for (++i; i < words.size() && words[i] != ";" && words[i] != "+"; ++i) sub.push_back(words[i]);
      std::string subCwd = cwd;
      // This peeled copy serves only the name check. judgeCommand below gets the unpeeled words
      // and the original cwd, and peels them itself.
      const auto program = peel(sub, subCwd);
      if (program.empty()) continue;
      const std::string subName = baseName(program[0]);
      if (subName == "rm" || subName == "unlink" || subName == "shred" || subName == "rmdir") {
        return refused(std::string(kNoRmReason));
      }
      // Other programs go through the full judgement, which is how the rm inside `-exec sh -c 'rm
      // x' ;` is reached.
      if (auto d = judgeCommand(sub, cwd, line, depth + 1); !d.allowed) return d;
    }
  }
  return {};
}

// cwd is taken by value, so a cd inside a nested shell's script does not move the outer line's
// folder.
PolicyDecision judgeLine(std::string_view line, std::string cwd, int depth) {
  if (depth > kMaxDepth) return refused(std::string(kTooDeepReason));
  auto commands = splitCommandLine(line);
  // An unreadable line is refused as a whole, before any of its commands is judged.
  if (!commands) return refused(fill(kUnreadableReason, commands.error().message));
  for (auto& words : *commands) {
    if (words[0] == "cd" || words[0] == "pushd") {
      // Later relative paths point from there; a folder we cannot read leaves them unknown.
      const std::string to = words.size() > 1 ? words[1] : "";
      if (!to.empty() && to[0] == '/') {
        // With this, `cd /; rm -rf etc` is judged as "//etc" whatever the starting folder was.
        cwd = to;
      } else if (!to.empty() && to[0] != '~' && to[0] != '$' && to != "-" && !cwd.empty()) {
        cwd = cwd + "/" + to;
      } else {
        // Once cleared, the folder stays unknown through relative cd commands until an absolute
        // one sets it again.
        cwd.clear();
      }
      continue;
    }
    if (auto d = judgeCommand(std::move(words), cwd, line, depth); !d.allowed) return d;
  }
  return {};
}

// Unreadable, empty and compound lines give nullopt, so the unwrapping functions return them whole
// instead of dropping a part.
std::optional<std::vector<std::string>> singleCommand(std::string_view command) {
  auto commands = splitCommandLine(command);
  if (!commands || commands->size() != 1) return std::nullopt;
  return std::move(commands->front());
}

}  // namespace

bool codexIsSystemPath(std::string_view path) { return rulebook::isProtected(cleanPath(path), rulebook::kCodex); }

std::string codexUnwrapShell(std::string_view command) {
  const auto words = singleCommand(command);
  // Three words is the least that can hold a shell, its flag and the text.
  if (!words || words->size() < 3 || !isShell(baseName(words->front()))) return std::string(command);
  if (auto script = shellScript(*words)) return std::string(trimSpace(*script));
  return std::string(command);
}

std::string codexUnwrapEnv(std::string_view command) {
  const auto words = singleCommand(command);
  if (!words || words->size() < 2 || baseName(words->front()) != "env") return std::string(command);
  // Only needed to satisfy afterEnv: a folder given with -C does not appear in the result.
  std::string cwd;
  const auto rest = afterEnv(*words, cwd);
  if (rest.empty()) return std::string(command);
  return joinWords(rest);
}

std::string codexExtractInner(std::string_view command) {
  // The shell comes off first because env is looked for inside its text: `bash -lc 'env A=1 make'`
  // gives `env A=1 make`, then `make`.
  return codexUnwrapEnv(codexUnwrapShell(trimSpace(command)));
}

PolicyDecision codexApplyPolicy(std::string_view command, std::string_view cwd) {
  return judgeLine(command, std::string(cwd), 0);
}

}  // namespace quillet::codex
