// The managed alias block of a shell start-up file: reading it apart, writing alias lines, and
// checking alias names. Pure text work; the files themselves are AliasManager's.
//
// The block is the lines between a line that trims to kBeginMarker and one that trims to
// kEndMarker. Everything outside it belongs to the user and is written back unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"

namespace quillet::aliases {

inline constexpr std::string_view kBeginMarker = "# BEGIN quillet-aliases";
inline constexpr std::string_view kEndMarker = "# END quillet-aliases";
inline constexpr size_t kMaxAliasNameBytes = 50;

struct AliasBlock {
  std::vector<std::string> before;  // lines before the first begin marker
  std::vector<std::string> inside;  // lines of every block, merged in order
  std::vector<std::string> after;   // lines outside blocks after the first begin marker
  bool found = false;
};

struct AliasLine {
  std::string name;
  std::string command;
};

// Splits on "\n" (a final newline gives a last, empty line). A block without an end marker runs
// to the end of the text.
AliasBlock parseAliasBlock(std::string_view text);

// "alias name='command'" (or double-quoted, or bare) read back; nothing when the line is not an
// alias line.
std::optional<AliasLine> parseAliasLine(std::string_view line);

// "alias name='command'", every single quote of the command written as '\''.
std::string buildAliasLine(std::string_view name, std::string_view command);

// The file text with the block in place: `before`, the block (led by an empty line when the
// file gets its first block after a line that is not blank), `after`. The text always ends with
// a newline, so something another program appends later starts on a line of its own.
std::string assembleAliasFile(const AliasBlock& block);

// Errors: "alias name cannot be empty", "alias name too long (max 50 characters)",
// "alias name must start with a letter and contain only letters, numbers, hyphens, or
// underscores", "'<name>' is a reserved command and cannot be used as an alias".
Status validateAliasName(std::string_view name);

// Errors: "alias command cannot be empty" (only white space), "alias command cannot contain line
// breaks" (CR, LF or NUL: such a line would escape the block and run at every shell start).
Status validateAliasCommand(std::string_view command);

// Shell words an alias must never shadow: commands that change the shell itself, the ones the
// guardrails protect, and the guardrails' own functions and wrappers.
const std::vector<std::string_view>& reservedAliasNames();

}  // namespace quillet::aliases
