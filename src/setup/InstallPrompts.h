// Recognising the two prompts that stall an unattended install: sudo asking for the password
// and the Homebrew installer asking to press Return. Only the last non-empty line of the recent
// output counts, so a prompt that has been answered (and scrolled past) is never answered again.
#pragma once

#include <string>
#include <string_view>

namespace quillet::setup {

// How much recent output is kept for prompt detection, and what is kept when it overflows.
inline constexpr size_t kRecentOutputLimit = 4096;
inline constexpr size_t kRecentOutputKeep = 2048;

// Appends `chunk` without its control sequences; above 4096 bytes only the last 2048 stay (cut
// at a character boundary, never inside one). Returns the buffer.
const std::string& appendSetupRecentOutput(std::string& buffer, std::string_view chunk);

// The last line (split at every CR and LF) that is not empty once trimmed; the whole text
// trimmed when there is none.
std::string lastNonEmptyPromptLine(std::string_view text);

// "Password:", "[sudo] password for alice:" and the like, at the end of the last line.
bool shouldAutoSendSudoPassword(std::string_view text);

// Homebrew's "Press RETURN/ENTER to continue" (only for a row that answers it).
bool shouldAutoContinueHomebrew(std::string_view id, std::string_view text);

}  // namespace quillet::setup
