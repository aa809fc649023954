// Reads a shell command line (bash/zsh/POSIX syntax) far enough to find every simple command it
// can run: lists, pipelines, `&&`/`||`, subshells, brace groups, `if`/`for`/`while`/`until`/
// `case`, function definitions, command and process substitution, redirections, here-documents
// and here-strings, and the assignments before a command.
//
// This is for judging commands, not running them: words keep enough of their quoting (which
// parts were quoted, which were parameters or substitutions) for a caller to expand them the way
// the shell would. Text the reader cannot take apart for certain (an unterminated quote or
// substitution, a stray `)`) is an error, never a guess.
//
// Pure text processing; no file system access.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"

namespace quillet::shellparse {

struct WordPart {
  enum class Kind {
    Literal,       // text; `quoted` when it came from quotes or a backslash (no globbing, no ~)
    Parameter,     // $NAME / ${NAME}: `text` is the name
    Substitution,  // $(…), `…`, $((…)), <(…), ${…} with operators: unknown until run
  };
  Kind kind = Kind::Literal;
  std::string text;
  bool quoted = false;
};

struct Word {
  std::vector<WordPart> parts;
  std::string raw;  // exactly as written
  size_t begin = 0;  // offsets of `raw` in the text that was parsed
  size_t end = 0;

  // Whether any part is a substitution (its value is known only when run).
  bool hasSubstitution() const;
  // Whether the word is one literal text with no expansion at all.
  bool isPlain() const;
  // The parts joined: quotes removed, parameters written as `$NAME`, substitutions as `$(…)`.
  std::string text() const;
};

struct Redirection {
  int fd = -1;        // the descriptor written before the operator, -1 when none
  std::string op;     // "<" ">" ">>" ">|" "<>" "&>" "&>>" ">&" "<&" "<<" "<<-" "<<<"
  Word target;        // the file, descriptor, here-string, or a here-document's delimiter
  std::string body;   // a here-document's text
  bool bodyExpands = false;  // the delimiter was unquoted: the body sees $ and `…`
  int bodySlot = -1;         // the parser's own bookkeeping for here-documents

  // Whether the operator can write to `target` as a file (not `>&2`, not an input).
  bool writes() const;
};

struct SimpleCommand {
  enum class Kind {
    Command,  // assignments, words, redirections
    ForLoop,  // `for NAME in WORDS`: words[0] is NAME, the rest the values
  };
  Kind kind = Kind::Command;
  std::vector<Word> assignments;  // NAME=value words before the program
  std::vector<Word> words;
  std::vector<Redirection> redirections;
  // The shell environment it runs in: changes of directory and variables made by one command
  // reach the later commands of the same scope only. Scope 0 is the command line itself.
  int scope = 0;
  // 0 in the text given; 1 and more inside a substitution (offsets then point into that text).
  int nesting = 0;
  bool inPipeline = false;  // one stage of a pipeline of two or more
  size_t begin = 0;  // offsets of the whole command, words and redirections
  size_t end = 0;
};

struct Script {
  std::vector<SimpleCommand> commands;  // in the order they appear; substitutions first
  std::vector<int> scopeParent;         // scopeParent[s] is the scope s starts from; [0] = -1
};

// Errors: "unbalanced quotes", "unterminated substitution", "unbalanced parentheses",
// "unreadable redirection", "nested too deeply". A here-document without its closing line runs to the end of the text,
// as in the shells.
Result<Script> parseScript(std::string_view text);

}  // namespace quillet::shellparse
