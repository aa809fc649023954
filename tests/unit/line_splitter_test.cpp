/*
 * Drives the line splitter with tables of input pieces and checks the calls it makes, one for a
 * line without its end and one for a line that outgrows the bound. Both kinds of call land in a
 * single list, so their order relative to each other is checked too.
 */
#include "core/LineSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

// Feeds `pieces` in turn and returns "L<line>" per line and "T" per over-long line.
std::vector<std::string> cut(const std::vector<std::string>& pieces, size_t maxLine) {
  std::vector<std::string> got;
  LineSplitter splitter(maxLine);
  auto onLine = [&](std::string_view line) { got.push_back("L" + std::string(line)); };
  for (const auto& piece : pieces) splitter.feed(piece, onLine, [&] { got.emplace_back("T"); });
  // Without this call a last line that has no line end would stay unreported. It takes no
  // over-long callback, so the "T" for an unfinished long line has to come from feed.
  splitter.finish(onLine);
  return got;
}

struct Case {
  const char* name;
  std::vector<std::string> pieces;
  size_t maxLine;
  std::vector<std::string> lines;
};

TEST(LineSplitter, CutsLinesWhateverPiecesTheyArriveIn) {
  const std::vector<Case> cases = {
      {"one piece", {"a\nbb\n"}, 10, {"La", "Lbb"}},
      {"a line across pieces", {"ab", "c", "d\ne"}, 10, {"Labcd", "Le"}},
      {"empty lines kept", {"\n\nx\n"}, 10, {"L", "L", "Lx"}},
      {"a last line without its end", {"x\ny"}, 10, {"Lx", "Ly"}},
      {"nothing after the last line end", {"x\n"}, 10, {"Lx"}},
      {"exactly the bound", {"abcd\n"}, 4, {"Labcd"}},
      {"over the bound, once, and what follows still read", {"abc", "de", "fgh\nok\n"}, 4, {"T", "Lok"}},
      {"an unfinished over-long last line", {"ok\n", "abcdefgh"}, 4, {"Lok", "T"}},
      {"empty pieces", {"", "a", "", "\n"}, 4, {"La"}},
  };
  for (const auto& c : cases) EXPECT_EQ(cut(c.pieces, c.maxLine), c.lines) << c.name;
}

}  // namespace
}  // namespace quillet
