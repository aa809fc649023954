// Reading what can still be read of page text that the JSON parser refused, so that one broken
// message (a lone surrogate escape from a broken paste, an ill-formed byte, a cut-off message)
// neither takes the other messages of its delivery with it nor leaves its call unanswered.
//
// Only the structure is scanned: strings are skipped from quote to quote, their content never
// decoded, so whatever a string holds cannot stop the scan. The scan is iterative and looks at
// each byte at most a few times.
//
// Thread rule: pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet::bridge {

// The raw text of each message, trimmed: the elements of a top-level array, or the whole text
// when it is not an array. Where the array stops being well formed (an unclosed string or
// bracket, a missing comma), the rest of the text is its last message.
std::vector<std::string_view> splitMessages(std::string_view text);

// The top-level "id" member of an object's raw text, when its value is a number or a string the
// parser accepts on its own; the other members may hold anything.
std::optional<nlohmann::json> readId(std::string_view message);

// What the parser found wrong, in its own words but without the text it last read (which may
// hold a secret the page was passing on): "invalid string: surrogate U+DC00..U+DFFF must follow
// U+D800..U+DBFF". `what` is a parse error's description.
std::string parseProblem(std::string_view what);

}  // namespace quillet::bridge
