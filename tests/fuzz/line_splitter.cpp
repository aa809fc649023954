// How the AI tools' output streams are cut into lines (the Codex app server's and the Claude
// CLI's, one message per line), whatever pieces the pipe delivers them in. Property: the lines
// and too-long reports are exactly those of cutting the whole text at once.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/LineSplitter.h"
#include "FuzzSupport.h"

using namespace quillet;

namespace {

// What cutting the whole text must give: "L<line>" per line, "T" per over-long line.
std::vector<std::string> expected(std::string_view text, size_t maxLine) {
  std::vector<std::string> out;
  for (;;) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    if (line.size() > maxLine) out.emplace_back("T");
    else if (nl != std::string_view::npos || !line.empty()) out.push_back("L" + std::string(line));
    if (nl == std::string_view::npos) return out;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t maxLine = 1 + data[0];
  const size_t step = 1 + data[1] % 17;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

  std::vector<std::string> got;
  LineSplitter splitter(maxLine);
  auto onLine = [&](std::string_view line) { got.push_back("L" + std::string(line)); };
  auto onTooLong = [&] { got.emplace_back("T"); };
  // Pieces of uneven sizes, empty ones included, as reads from a pipe come.
  std::string_view rest = text;
  for (size_t i = 0; !rest.empty(); ++i) {
    const size_t len = std::min(rest.size(), (step * (i + 1)) % 23);
    splitter.feed(rest.substr(0, len), onLine, onTooLong);
    rest.remove_prefix(len);
  }
  splitter.finish(onLine);
  fuzz::require(got == expected(text, maxLine), "lines differ from cutting the whole text at once");
  return 0;
}
