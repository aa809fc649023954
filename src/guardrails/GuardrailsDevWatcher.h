// Development mode: watches the checkout's guardrails/ folder and reinstalls the guardrails once
// a burst of changes has settled (150 ms after the last change). Folders created inside the
// tree are watched as they appear.
//
// One background thread owns the file watcher. Ways it ends: stop() (or the destructor) wakes
// the thread and joins it; the thread also ends by itself when the watcher's event stream
// breaks. The reload callback runs on that thread and must not call stop().
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/Result.h"
#include "platform/FileWatcher.h"

namespace quillet::guardrails {

class GuardrailsDevWatcher {
 public:
  using ReloadFn = std::function<Status()>;
  using LogFn = std::function<void(const std::string& line)>;

  // Long enough to cover an editor's save (write, rename, chmod) and a `git checkout` of
  // several files; short enough that a save feels instant.
  static constexpr std::chrono::milliseconds kSettleDelay{150};

  // Watches `sourceDir` and every folder below it. On failure writes one line through `log`
  // ("guardrails watcher: <error>" or "guardrails watcher add dirs: <error>") and returns null.
  static std::unique_ptr<GuardrailsDevWatcher> start(const std::string& sourceDir, ReloadFn reload, LogFn log,
                                                     std::chrono::milliseconds settleDelay = kSettleDelay);

  // Only start() can name the key; the thread is started there, after construction.
  class Key {
    friend class GuardrailsDevWatcher;
    Key() = default;
  };
  GuardrailsDevWatcher(Key, std::unique_ptr<platform::FileWatcher> watcher, ReloadFn reload, LogFn log,
                       std::chrono::milliseconds settleDelay);
  ~GuardrailsDevWatcher();
  GuardrailsDevWatcher(const GuardrailsDevWatcher&) = delete;
  GuardrailsDevWatcher& operator=(const GuardrailsDevWatcher&) = delete;

  // Ends the watching thread and waits for it. Idempotent; any thread but the watcher's own.
  void stop();

 private:
  void run();

  std::unique_ptr<platform::FileWatcher> watcher_;
  ReloadFn reload_;
  LogFn log_;
  std::chrono::milliseconds settleDelay_;
  std::thread thread_;
};

// Adds `dir` and every folder below it to `watcher` (links to folders are not followed).
Status addGuardrailsWatchDirs(platform::FileWatcher& watcher, const std::string& dir);

}  // namespace quillet::guardrails
