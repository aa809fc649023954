// The Codex app server's JSON-RPC output, one message per line: responses, the server's approval
// requests (answered by the command policy and the workspace boundary) and its notifications
// (turned into terminal text), with the session's state carried from line to line.
#include <cstdint>
#include <string>

#include "codex/CodexSession.h"
#include "core/EventSink.h"
#include "FuzzSupport.h"

using namespace quillet;

namespace {

class CountingSink final : public EventSink {
 public:
  void emit(std::string) override { ++events; }
  void emit(std::string, nlohmann::json) override { ++events; }
  void emitArgs(std::string, nlohmann::json::array_t) override { ++events; }
  void emitPiece(std::string, std::string piece) override { bytes += piece.size(); }
  size_t events = 0;
  size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string workspace = fuzz::privateHome() + "/workspace";
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CountingSink sink;
  codex::CodexSessionOptions options;
  options.id = "session-1";
  options.command.workDir = workspace;
  options.workspace = workspace;
  options.workspaceOnly = (size % 2) == 0;
  auto session = codex::CodexSession::withoutServer(std::move(options), sink, [](const std::string&) {});
  for (std::string_view line : fuzz::lines(text)) session->handleLine(line);
  return 0;
}
