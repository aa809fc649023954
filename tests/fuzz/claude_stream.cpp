// The Claude CLI's stream-json output: each line alone, and the whole input as one stream read
// line by line the way the chat adapter reads the CLI's output. Beyond no crash: a line that is
// not a JSON object yields exactly one "error" event and nothing else, a blank line yields
// nothing, and every event can be sent to the page.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "chat/ClaudeTranslator.h"
#include "core/Strings.h"
#include "platform/LineReader.h"
#include "platform/UniqueFd.h"
#include "FuzzSupport.h"

using namespace quillet;
using quillet::fuzz::require;

namespace {

// The adapter's bound on one line of the CLI's output is far above any input here.
constexpr size_t kMaxLine = 1 << 20;

void checkLine(chat::ClaudeTranslator& translator, std::string_view line) {
  const auto events = translator.translateLine(line);
  for (const auto& ev : events) {
    (void)ev.toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  if (trimSpace(line).empty()) {
    require(events.empty(), "a blank line yields no event");
    return;
  }
  auto parsed = nlohmann::json::parse(line, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    require(events.size() == 1 && events[0].type == chat::event::kError,
            "an unreadable line yields exactly one error event");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // One translator per line: each line read on its own.
  for (std::string_view line : fuzz::lines(text)) {
    chat::ClaudeTranslator alone;
    checkLine(alone, line);
  }

  // The whole stream through a pipe and the line reader, one translator keeping its state.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return 0;
  platform::UniqueFd readEnd(fds[0]);
  {
    platform::UniqueFd writeEnd(fds[1]);
    ::fcntl(writeEnd.get(), F_SETPIPE_SZ, 1 << 20);
    // Never blocks: nothing reads until the whole input is in.
    ::fcntl(writeEnd.get(), F_SETFL, O_NONBLOCK);
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(writeEnd.get(), data + done, size - done);
      if (n <= 0) return 0;  // more than a pipe holds: the lines above covered it
      done += static_cast<size_t>(n);
    }
  }
  chat::ClaudeTranslator stream;
  platform::LineReader reader(readEnd.get(), kMaxLine);
  reader.run([&](std::string_view line) { checkLine(stream, line); }, [] {});
  return 0;
}
