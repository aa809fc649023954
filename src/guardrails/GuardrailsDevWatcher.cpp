/*
 * Reinstalls the guardrails from a background thread after source files change. start registers
 * the folders before it launches the thread, so a setup failure is returned as null with no thread
 * to clean up. From then on run loops: it waits for events or the settle deadline, adds new
 * folders, tells the debouncer, and reloads when that says the burst is over.
 */
#include "guardrails/GuardrailsDevWatcher.h"

#include "guardrails/ReloadDebouncer.h"
#include "platform/FileSystem.h"
#include "platform/PathOps.h"

namespace quillet::guardrails {

Status addGuardrailsWatchDirs(platform::FileWatcher& watcher, const std::string& dir) {
  // Watching comes before listing, so a subfolder created in between is still listed or reported
  // as an event.
  if (auto status = watcher.addDirectory(dir); !status) return status;
  auto entries = platform::readDirectory(dir);
  if (!entries) return std::unexpected(entries.error());
  for (const auto& entry : *entries) {
    if (!entry.isDir) continue;
    if (auto status = addGuardrailsWatchDirs(watcher, dir + "/" + entry.name); !status) return status;
  }
  return ok();
}

std::unique_ptr<GuardrailsDevWatcher> GuardrailsDevWatcher::start(const std::string& sourceDir, ReloadFn reload,
                                                                  LogFn log, std::chrono::milliseconds settleDelay) {
  auto watcher = platform::FileWatcher::create();
  if (!watcher) {
    log("guardrails watcher: " + watcher.error().message);
    return nullptr;
  }
  if (auto status = addGuardrailsWatchDirs(**watcher, sourceDir); !status) {
    log("guardrails watcher add dirs: " + status.error().message);
    return nullptr;
  }
  auto self = std::make_unique<GuardrailsDevWatcher>(Key{}, std::move(*watcher), std::move(reload), std::move(log),
                                                     settleDelay);
  // The raw pointer stays valid because the destructor joins the thread before the members are
  // destroyed.
  self->thread_ = std::thread([raw = self.get()] { raw->run(); });
  return self;
}

GuardrailsDevWatcher::GuardrailsDevWatcher(Key, std::unique_ptr<platform::FileWatcher> watcher, ReloadFn reload,
                                           LogFn log, std::chrono::milliseconds settleDelay)
    : watcher_(std::move(watcher)), reload_(std::move(reload)), log_(std::move(log)), settleDelay_(settleDelay) {}

GuardrailsDevWatcher::~GuardrailsDevWatcher() { stop(); }

void GuardrailsDevWatcher::stop() {
  // A thread that ended by itself is still joinable and gets joined here; after that join, further
  // calls return at once.
  if (!thread_.joinable()) return;
  // Must precede the join, since the thread may be waiting with no timeout.
  watcher_->interrupt();
  thread_.join();
}

void GuardrailsDevWatcher::run() {
  using Clock = ReloadDebouncer::Clock;
  ReloadDebouncer debouncer(settleDelay_);
  for (;;) {
    auto left = debouncer.remaining(Clock::now());
    std::optional<std::chrono::milliseconds> timeout;
    // Round up, so the wait never ends just before the deadline and spins.
    if (left) timeout = std::chrono::ceil<std::chrono::milliseconds>(*left);
    auto batch = watcher_->wait(timeout);
    if (!batch) {
      // The event stream is broken; nothing more will arrive.
      log_("guardrails watcher: " + batch.error().message);
      return;
    }
    // Stopping drops a reload that has not settled yet.
    if (batch->interrupted) return;
    for (const auto& error : batch->errors) log_("guardrails watcher: " + error);
    for (const auto& event : batch->events) {
      if (event.created && platform::isDirectory(event.path)) {
        // The whole subtree is added, because the new folder may already contain others. A failure
        // is logged and watching goes on.
        if (auto status = addGuardrailsWatchDirs(*watcher_, event.path); !status) {
          log_("guardrails watcher add dir: " + status.error().message);
        }
      }
    }
    if (!batch->events.empty()) debouncer.notice(Clock::now());
    // Checked on every round, since a wait that ends at the deadline may bring no events. With 150
    // ms, changes at 0 and 100 ms give one reload at about 250 ms.
    if (debouncer.takeDue(Clock::now())) {
      if (auto status = reload_(); !status) log_("guardrails reload: " + status.error().message);
    }
  }
}

}  // namespace quillet::guardrails
