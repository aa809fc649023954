// The folder-trust question in an AI tool's terminal output (any bytes, cursor movement and
// colour sequences included), fed in pieces as the session's reader sees them, with the keys the
// answerer would type. Beyond no crash: the kept output stays bounded, and the keys always end
// by confirming.
#include <cstdint>
#include <string>

#include "terminal/TrustPrompt.h"
#include "FuzzSupport.h"

using namespace quillet;
using quillet::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t pieceSize = 1 + data[0] % 64;
  const std::string_view output(reinterpret_cast<const char*>(data) + 1, size - 1);
  terminal::TrustPrompt prompt;
  for (size_t at = 0; at < output.size(); at += pieceSize) {
    prompt.append(output.substr(at, pieceSize));
    require(prompt.recent().size() <= terminal::TrustPrompt::kRecentLimit, "the kept output is bounded");
    if (prompt.questionSeen()) {
      const std::string keys = prompt.answerKeys();
      require(!keys.empty() && keys.back() == '\r', "the answer ends by confirming");
    }
  }
  return 0;
}
