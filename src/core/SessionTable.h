// The table of live sessions of one kind, keyed by the id the page chose, with its own lock:
// the one shape the terminal, chat and Codex sessions are kept in. Three rules live here so
// that every table keeps them alike:
// - find or fail: an unknown id is "<kind> not found: <id>";
// - remove only my own entry: a session that ends drops its entry only while the entry is
//   still that session, so a new session that took the id meanwhile stays;
// - keep ended sessions (or whatever holds their threads) aside and join them outside the
//   lock, by a later call: never on their own thread, never while the table is locked.
// An id can also be reserved while its session starts outside the lock, so two concurrent
// creates of one id start one session.
//
// `Kept` is what must be dropped to join a session's thread: the session itself (the default),
// or a holder of its thread of its own (the terminal's reader). Dropping the last one joins.
//
// Thread rules: every call from any thread, several at once. The lock is held only inside these
// calls, never while a kept thing is dropped; add() runs its `start` under it. Dropping the table
// drops what it still keeps, so its owner ends every session first.
#pragma once

#include <algorithm>
#include <concepts>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Result.h"

namespace quillet {

template <class Session, class Kept = std::shared_ptr<Session>>
class SessionTable {
 public:
  using Ptr = std::shared_ptr<Session>;

  // `kind` names the sessions in the error texts ("chat session", "session").
  explicit SessionTable(std::string kind) : kind_(std::move(kind)) {}
  SessionTable(const SessionTable&) = delete;
  SessionTable& operator=(const SessionTable&) = delete;

  // ---- the live entries ----

  // The live session of `id`, or null.
  Ptr find(const std::string& id) const {
    std::lock_guard lock(mu_);
    auto it = live_.find(id);
    return it == live_.end() ? nullptr : it->second;
  }
  // The live session of `id`. Error: "<kind> not found: <id>".
  Result<Ptr> require(const std::string& id) const {
    if (auto session = find(id)) return session;
    return fail(kind_ + " not found: " + id);
  }
  bool contains(const std::string& id) const {
    std::lock_guard lock(mu_);
    return live_.contains(id);
  }
  // Live, or reserved while its session starts.
  bool taken(const std::string& id) const {
    std::lock_guard lock(mu_);
    return takenLocked(id);
  }
  size_t size() const {
    std::lock_guard lock(mu_);
    return live_.size();
  }
  // The live sessions whose id begins with `prefix`, for callers that act on each of them
  // without the lock.
  std::vector<Ptr> withPrefix(std::string_view prefix) const {
    std::vector<Ptr> out;
    std::lock_guard lock(mu_);
    for (const auto& [id, session] : live_) {
      if (id.starts_with(prefix)) out.push_back(session);
    }
    return out;
  }

  // Enters `session` under `id`, replacing any entry of that id.
  void put(const std::string& id, Ptr session) {
    std::lock_guard lock(mu_);
    live_[id] = std::move(session);
  }
  // Takes the entry of `id` out of the table; null when there is none.
  Ptr take(const std::string& id) {
    std::lock_guard lock(mu_);
    auto it = live_.find(id);
    if (it == live_.end()) return nullptr;
    Ptr session = std::move(it->second);
    live_.erase(it);
    return session;
  }
  // Takes every entry out, for a shut-down that ends them outside the lock.
  std::vector<Ptr> takeAll() {
    std::vector<Ptr> out;
    std::lock_guard lock(mu_);
    for (auto& [id, session] : live_) out.push_back(std::move(session));
    live_.clear();
    return out;
  }
  // Drops the entry of `id` only while it is still `session`; whether it did.
  bool remove(const std::string& id, const Session& session) {
    std::lock_guard lock(mu_);
    return removeLocked(id, session) != nullptr;
  }

  // ---- starting ----

  // Enters what `start()` (a Result<Ptr>) makes under `id`. `start` runs under the lock, so
  // nothing else sees the id half-made and an ending session waits for its entry to exist.
  // Errors: "<kind> already exists: <id>" while the id is taken, else start's own.
  template <class Start>
  Status add(const std::string& id, Start&& start) {
    std::lock_guard lock(mu_);
    if (takenLocked(id)) return fail(kind_ + " already exists: " + id);
    Result<Ptr> made = std::forward<Start>(start)();
    if (!made) return std::unexpected(made.error());
    live_[id] = std::move(*made);
    return ok();
  }
  // Reserves `id` for a session that starts outside the lock; settle() or unreserve() ends the
  // reservation. Error: "<kind> already exists: <id>" while the id is taken.
  Status reserve(const std::string& id) {
    std::lock_guard lock(mu_);
    if (takenLocked(id)) return fail(kind_ + " already exists: " + id);
    reserved_.insert(id);
    return ok();
  }
  void unreserve(const std::string& id) {
    std::lock_guard lock(mu_);
    reserved_.erase(id);
  }
  // Ends the reservation of `id` and enters `session` if `live(*session)` still holds under the
  // lock: one that has ended meanwhile found no entry of its own to remove, so it stays out.
  template <class Live>
  void settle(const std::string& id, Ptr session, Live&& live) {
    std::lock_guard lock(mu_);
    reserved_.erase(id);
    if (std::forward<Live>(live)(std::as_const(*session))) live_[id] = std::move(session);
  }

  // ---- ended sessions, joined outside the lock ----

  // Keeps `kept` until a reap drops it.
  void keep(Kept kept) {
    std::lock_guard lock(mu_);
    kept_.push_back(std::move(kept));
  }
  // remove() and keep() in one step, on the session's own thread as it ends: its entry goes
  // (only its own), and the session waits among the kept to be joined from another thread.
  bool retire(const std::string& id, const Session& session)
    requires std::same_as<Kept, Ptr>
  {
    std::lock_guard lock(mu_);
    Ptr removed = removeLocked(id, session);
    if (!removed) return false;
    kept_.push_back(std::move(removed));
    return true;
  }
  // Drops, outside the lock, the kept things that `finished(kept)` says no longer run (whose
  // joins return at once).
  template <class Finished>
  void reap(Finished&& finished) {
    std::vector<Kept> done;
    {
      std::lock_guard lock(mu_);
      auto split = std::stable_partition(kept_.begin(), kept_.end(),
                                         [&](const Kept& k) { return !finished(std::as_const(k)); });
      done.assign(std::make_move_iterator(split), std::make_move_iterator(kept_.end()));
      kept_.erase(split, kept_.end());
    }
    done.clear();
  }
  // Drops every kept thing outside the lock, waiting for each thread to end.
  void reap() { takeKept().clear(); }
  // Takes every kept thing out, for an owner that stops them before it joins them.
  std::vector<Kept> takeKept() {
    std::vector<Kept> out;
    std::lock_guard lock(mu_);
    out.swap(kept_);
    return out;
  }

 private:
  bool takenLocked(const std::string& id) const { return live_.contains(id) || reserved_.contains(id); }
  Ptr removeLocked(const std::string& id, const Session& session) {
    auto it = live_.find(id);
    if (it == live_.end() || it->second.get() != &session) return nullptr;
    Ptr removed = std::move(it->second);
    live_.erase(it);
    return removed;
  }

  const std::string kind_;
  mutable std::mutex mu_;
  std::map<std::string, Ptr> live_;
  std::set<std::string> reserved_;
  std::vector<Kept> kept_;
};

}  // namespace quillet
