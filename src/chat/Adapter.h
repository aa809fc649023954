// The seam between a chat session and the assistant program behind it. One adapter runs one
// assistant process: the session starts it, passes the page's calls on, and drains its events.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "chat/RuntimeEvent.h"
#include "core/Result.h"
#include "guardrails/Paths.h"
#include "platform/Spawn.h"

namespace quillet::chat {

struct AdapterConfig {
  std::string workDir;         // where the assistant runs; "" = the home folder
  std::string permissionMode;  // "default", "acceptEdits", "bypassPermissions"
  std::string model;           // "" = the assistant's default
  std::string resumeSessionId{};  // the assistant's own conversation to continue; "" = a new one
  std::map<std::string, std::string> env;  // added to, or replacing, the child's environment
  // The workspace and its boundary for the guarded environment; an empty home there means the
  // adapter's own.
  guardrails::GuardedLaunch guarded{};
  // Starts the assistant's whole process tree under the guard below the shell (null: unguarded).
  std::shared_ptr<platform::SpawnGuard> guard{};
  // Holds that tree to the workspace boundary (null: not bounded).
  std::shared_ptr<const platform::LandlockRuleset> boundary{};
};

// Thread rules: start() once, before anything else; nextEvent() from one task (the session's
// pump); the other calls from any thread, several at once.
class Adapter {
 public:
  virtual ~Adapter() = default;

  virtual Status start(const AdapterConfig& config) = 0;

  // Blocks for the next event; nothing once the last one ("session.exited") was taken.
  virtual std::optional<RuntimeEvent> nextEvent() = 0;

  virtual Status interrupt() = 0;
  virtual Status respondToApproval(const std::string& approvalId, const std::string& decision) = 0;
  virtual Status sendMessage(const std::string& text) = 0;
  // Ends the assistant process; safe to call more than once. Blocks at most a few seconds.
  virtual Status stop() = 0;
};

}  // namespace quillet::chat
