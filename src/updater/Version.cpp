/*
 * Compares versions by their three numeric parts; suffixes are dropped, so "1.3.0-beta" equals
 * "1.3.0".
 */
#include "updater/Version.h"

#include <charconv>

namespace quillet::updater {

namespace {

long long readPart(std::string_view part) {
  part = part.substr(0, part.find('-'));
  long long value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // Text left after the digits, or a number too large for long long, makes the whole part 0.
  if (ec != std::errc() || end != part.data() + part.size() || part.empty()) return 0;
  return value;
}

}  // namespace

std::array<long long, 3> parseVersion(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  std::array<long long, 3> out{0, 0, 0};
  for (size_t i = 0; i < 3 && !text.empty(); ++i) {
    size_t dot = i < 2 ? text.find('.') : std::string_view::npos;
    out[i] = readPart(text.substr(0, dot));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return out;
}

long long compareVersions(std::string_view a, std::string_view b) {
  auto x = parseVersion(a);
  auto y = parseVersion(b);
  for (size_t i = 0; i < 3; ++i) {
    // Parts are never negative, since the cut at "-" removes any sign, so the subtraction cannot
    // overflow. "1.10.0" against "1.9.3" gives 10 - 9 = 1.
    if (x[i] != y[i]) return x[i] - y[i];
  }
  return 0;
}

}  // namespace quillet::updater
