// Version strings: dotted numbers with an optional leading "v" ("v1.2.10", "1.3.0-beta").
#pragma once

#include <array>
#include <string_view>

namespace quillet::updater {

// Major, minor and patch. One leading "v" is dropped; the text is split on "." into at most
// three parts (the third keeps any further dots); each part is cut at its first "-" and read
// as a decimal number, a missing or unreadable part counting as 0. So "1.2.3.4" is 1, 2, 0.
std::array<long long, 3> parseVersion(std::string_view text);

// Positive when `a` is newer than `b`, negative when older, 0 when equal (major, then minor,
// then patch).
long long compareVersions(std::string_view a, std::string_view b);

}  // namespace quillet::updater
