// Reading a skill's instruction document: its front matter, the names the AI tools know it by,
// and the Claude slash command rendered from it. Pure text functions; nothing touches the disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::skills {

// A skill id or folder name we are willing to use as one path element:
// ^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$ ("", ".", "..", "a/b" and ".system" are not).
bool isSafeSkillName(std::string_view name);

// The text between the opening "---\n" and the next "\n---\n", when the document starts with
// exactly "---\n" and has that closing marker; nothing else counts as front matter.
std::optional<std::string_view> frontMatter(std::string_view text);

// The text after the closing front-matter marker, or `text` unchanged without front matter.
std::string_view stripMarkdownFrontmatter(std::string_view text);

// The first front-matter "name:" value, trimmed of white space and then of quote characters
// at both ends; "" when there is none.
std::string frontMatterName(std::string_view content);

// The name a user invokes the skill by: a usable front-matter name, else the command file's
// stem, else the skill id. A front-matter name that is not a safe name is passed over.
std::string skillInvocationName(std::string_view content, std::string_view commandFile, std::string_view skillId);

// The last path element of `commandFile` without its extension; "" for "".
std::string commandFileStem(std::string_view commandFile);

// The folder names a skill is registered under, in order and without repeats: the invocation
// name, the skill id, the command file's stem. Names that are not safe are left out.
std::vector<std::string> skillDirNamesForContent(std::string_view content, std::string_view skillId,
                                                 std::string_view commandFile);

// The fixed lines every command file we write starts with; a command file that does not start
// with them is the user's own and is never written over, removed or counted.
std::string_view claudeCommandHeader();

// The Claude command file for a skill document: the fixed preamble, the document's body without
// front matter (trimmed), and a final line feed.
std::string renderClaudeCommand(std::string_view content);

}  // namespace quillet::skills
