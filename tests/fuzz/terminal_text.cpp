// Terminal output as a program writes it (any bytes), read in pieces of varying size the way a
// session's reader takes it from the terminal: each piece cut before an incomplete UTF-8
// character, whose first bytes wait for the next read. Beyond no crash: no byte is lost or
// reordered, no character is cut in two, at most three bytes wait; and the JSON text written
// for the page by hand equals what the JSON library writes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/JsonText.h"
#include "terminal/TerminalText.h"
#include "FuzzSupport.h"

using namespace quillet;
using quillet::fuzz::require;

namespace {

// Whether a cut at each position would fall inside a well-formed character, reading the bytes
// from the start the way a terminal decodes them.
std::vector<bool> insideCharacter(std::string_view bytes) {
  std::vector<bool> inside(bytes.size() + 1, false);
  size_t i = 0;
  while (i < bytes.size()) {
    uint32_t cp = 0;
    const size_t len = terminal::decodeUTF8(bytes.substr(i), cp);
    if (len == 0) {
      ++i;
      continue;
    }
    for (size_t k = 1; k < len; ++k) inside[i + k] = true;
    i += len;
  }
  return inside;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t baseRead = 1 + data[0] % 16;  // the reads' sizes vary around this
  const std::string_view output(reinterpret_cast<const char*>(data) + 1, size - 1);

  // SessionReader's loop: carry + read, keep what ends on a whole character, carry the rest.
  std::vector<std::string> pieces;
  std::vector<size_t> cuts;
  std::string carry;
  size_t at = 0;
  for (size_t k = 0; at < output.size(); ++k) {
    const size_t n = std::min(output.size() - at, baseRead + data[k % size] % 8);
    std::string read = std::move(carry);
    carry.clear();
    read.append(output.substr(at, n));
    at += n;
    const size_t keep = terminal::trimIncompleteUTF8(read);
    require(keep <= read.size(), "the kept length lies within the read");
    carry.assign(read, keep);
    read.resize(keep);
    require(carry.size() <= 3, "at most three bytes wait for the next read");
    if (read.empty()) continue;
    pieces.push_back(std::move(read));
    cuts.push_back(at - carry.size());
  }
  if (!carry.empty()) pieces.push_back(carry);

  std::string joined;
  for (const auto& p : pieces) joined += p;
  require(joined == output, "the pieces joined are the output, no byte lost");
  const auto inside = insideCharacter(output);
  for (size_t cut : cuts) require(!inside[cut], "no piece ends inside a character");
  if (terminal::isValidUTF8(output)) {
    for (const auto& p : pieces) require(terminal::isValidUTF8(p), "the pieces of valid text are valid text");
  }

  // The page's text, written by hand for speed: equal to the library's.
  std::string byHand;
  appendJsonString(byHand, output);
  const std::string library = nlohmann::json(std::string(output)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  require(byHand == library, "hand-written JSON text equals the library's");
  std::string valid;
  appendValidUtf8(valid, output);
  require(isValidUtf8(valid), "replaced text is valid UTF-8");
  require(isValidUtf8(output) == terminal::isValidUTF8(output), "both UTF-8 checks agree");
  if (isValidUtf8(output)) require(valid == output, "valid text is copied unchanged");

  (void)terminal::stripANSI(output);
  (void)terminal::squeezedScreenText(output);
  return 0;
}
