// The guardrails' one rulebook: which locations are protected, which programs delete or destroy,
// and which interpreter calls delete files. The pre-execution hook, the Codex command policy and
// the shell libraries (through a file generated at build time, see ShellRules.h) all read it, so
// a rule changes in one place.
//
// Pure data and text tests; nothing here touches the file system.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quillet::rulebook {

// Who applies a protected location.
enum Audience : unsigned {
  kHook = 1,   // the AI tools' pre-execution hook and the shell libraries: the whole system tree
  kCodex = 2,  // the Codex command policy
};

struct ProtectedLocation {
  std::string_view path;   // absolute, clean
  bool anySuffix = false;  // "/lib" stands for /lib, /lib32, /lib64, /libx32 … (the pattern /lib*)
  unsigned audience = 0;
};

// The Codex policy's list is narrower on purpose: under /usr it protects only what the system
// runs from (bin, sbin, lib, lib64, share). Codex runs its commands in its own sandbox and asks
// the user before anything outside it, so this list only refuses, without asking, what would
// break the system outright; a build writing into /usr/include or /usr/src is the user's call.
// The hook has no such second line and protects all of /usr except /usr/local.
// The macOS names stay so that a command written for a Mac is judged the same.
std::span<const ProtectedLocation> protectedLocations();

// Inside a protected location but not protected (Homebrew and local installs live here).
std::span<const std::string_view> unprotectedInside();

// Folders that hold a protected location: deleting one deletes what it holds.
std::span<const std::string_view> protectedHolders();

// Whether `path` (absolute, clean: no ".", "..", doubled or trailing "/") is a protected
// location or inside one, for `audience`.
bool isProtected(std::string_view path, Audience audience);

// Whether deleting `path` (absolute, clean) deletes a protected location for `audience`: it is
// one, is inside one, or holds one.
bool deletionIsProtected(std::string_view path, Audience audience);

// Whether deleting what a pattern (absolute, clean, possibly holding * ? […] in any component)
// can name deletes a protected location for `audience`: it can name one, something inside
// one, or a folder that holds one. Judged on the text alone, for patterns that match nothing
// yet or cannot be expanded.
bool deletionPatternIsProtected(std::string_view pattern, Audience audience);

// Programs whose purpose is removing files. Removals in a workspace go to the Trash instead.
struct RemovalProgram {
  std::string_view name;
  std::span<const std::string_view> valueOptions;  // options that take the next word as value
  bool wrapped = false;  // the guardrails' wrapper folder holds a Trash wrapper of this name
};
std::span<const RemovalProgram> removalPrograms();
const RemovalProgram* findRemovalProgram(std::string_view name);

// Programs that write or destroy the files they name (judged by their targets).
enum class Writer { Copy, Move, Link, Install, Truncate, Dd, SedInPlace, Tee };
struct WritingProgram {
  std::string_view name;
  Writer kind;
  std::span<const std::string_view> valueOptions;
};
const WritingProgram* findWritingProgram(std::string_view name);

// Interpreters whose inline programs are read for deletion calls.
enum class Language { Python, Node, Perl, Ruby };
struct Interpreter {
  Language language;
  std::string_view label;  // as named in messages: "Python", "Node", "Perl", "Ruby"
};
// The interpreter a program name stands for (python3.11, nodejs, bun, deno …), if any.
const Interpreter* findInterpreter(std::string_view name);
// Whether a program name is a POSIX-family shell (bash, sh, zsh5.9 …) that runs `-c TEXT`.
bool isShellProgram(std::string_view name);
// The options after which the next word (or the rest of the option word) is program text.
bool isCodeOption(Language language, std::string_view option);
// Whether program text deletes a file.
bool codeDeletes(Language language, std::string_view code);

// The last component of a program word: "/usr/bin/rm" → "rm".
std::string programName(std::string_view word);

}  // namespace quillet::rulebook
