// The Claude CLI's custom slash commands: the Markdown files in ~/.claude/commands, listed with a
// one-line description, and one command's full text.
//
// Only plain files directly in that folder count: a sub-folder, a link, a FIFO or a device named
// x.md is passed over (reading a FIFO would hang the call), and a name given by the page is
// reduced to its last path element, so nothing outside the folder is ever read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Result.h"

namespace quillet::terminal {

struct CommandInfo {
  std::string id;  // the file name without ".md"; also the name
  std::string name;
  std::string description;
};

inline void to_json(nlohmann::json& j, const CommandInfo& c) {
  j = nlohmann::json{{"id", c.id}, {"name", c.name}, {"description", c.description}};
}

// ~/.claude/commands, or "" when the home directory is unknown.
std::string slashCommandDir();

// Every command in file-name order; empty when the folder is missing or unreadable.
std::vector<CommandInfo> listSlashCommands();

// The command's whole text. Errors: "command not found: <name>" (with the reduced name),
// "$HOME is not defined".
Result<std::string> readSlashCommand(std::string_view name);

// The one-line description of a command file: the front matter's description when it has one;
// otherwise the first line (within the first ten pieces of the text, the tenth holding the
// rest) that is neither blank nor a heading. The header of the command files our skills render
// is passed over, so their description comes from the skill's own text.
std::string commandDescription(std::string_view text);

}  // namespace quillet::terminal
