// Terminal text for what the Codex app server reports: the terminal needs "\r\n" line ends,
// and a turn's problems and endings each get one readable line.
#pragma once

#include <string>
#include <string_view>

namespace quillet::codex {

// Every "\n" that is not already preceded by "\r" becomes "\r\n".
std::string toTerminalLines(std::string_view text);

// "\r\ncodex <kind>: <message>\r\n"; nothing when the message is empty.
std::string problemLine(std::string_view kind, std::string_view message);

// The text that ends a turn: a line break, or for a failed or interrupted turn a line saying so.
std::string turnEndText(std::string_view status, std::string_view errorMessage);

}  // namespace quillet::codex
