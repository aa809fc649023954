// SKILL.md documents (their front matter and the names the AI tools know a skill by) and the
// slash-command files in ~/.claude/commands (their one-line description). Beyond no crash: every
// folder name taken from a document is one safe path element, and a rendered command file is
// recognised as ours.
#include <cstdint>
#include <string>

#include "skills/SkillDocument.h"
#include "terminal/SlashCommands.h"
#include "FuzzSupport.h"

using namespace quillet;
using quillet::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto front = skills::frontMatter(text)) {
    require(front->data() >= text.data() && front->data() + front->size() <= text.data() + text.size(),
            "front matter lies inside the document");
  }
  (void)skills::stripMarkdownFrontmatter(text);
  (void)skills::frontMatterName(text);
  for (const auto& name : skills::skillDirNamesForContent(text, "pdf", "commands/pdf.md")) {
    require(skills::isSafeSkillName(name), "a skill folder name is one safe path element");
  }
  const std::string rendered = skills::renderClaudeCommand(text);
  require(rendered.starts_with(skills::claudeCommandHeader()), "a rendered command starts with our header");
  require(rendered.ends_with('\n'), "a rendered command ends with a line feed");

  (void)terminal::commandDescription(text);
  (void)terminal::commandDescription(rendered);
  return 0;
}
