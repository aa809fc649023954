#include "guard/Supervisor.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "guard/TreeKeeper.h"
#include "platform/CallerProcess.h"
#include "platform/SeccompNotify.h"
#include "platform/TrashKeep.h"
#include "platform/WaitSet.h"

namespace quillet::guard {

namespace {

using platform::TrappedCall;
using platform::TrappedOp;

struct Tree {
  platform::NotifyListener listener;
  TreeKeeper keeper;
  GuardPlaces places;
  GuardLineFn onLine;
  std::shared_ptr<const platform::LandlockRuleset> boundary;  // null: not bounded

  // Whether the boundary will refuse making or removing entries of `path`'s folder.
  bool boundaryRefusesEntry(const std::string& path) const {
    if (!boundary) return false;
    const auto slash = path.rfind('/');
    return !boundary->allowsEntriesIn(slash == 0 ? "/" : std::string_view(path).substr(0, slash));
  }
  bool boundaryRefusesWrite(const std::string& path) const { return boundary && !boundary->allowsWriting(path); }

  void say(const std::string& line) const {
    if (onLine) onLine(line);
  }
};

// What to answer a trapped call.
struct Verdict {
  int err = 0;       // 0: let it go on
  std::string line;  // for the person, when refused
};

Verdict allow() { return {}; }
Verdict refuse(int err, std::string line) { return {err, std::move(line)}; }

Verdict unchecked(const std::string& reason) {
  return refuse(EPERM, "quillet: refused a change that could not be checked: " + reason);
}
Verdict notKept(const std::string& path, const std::string& reason) {
  return refuse(EPERM, "quillet: could not keep a copy of " + path + " in the Trash (" + reason +
                           "), so it was left as it was");
}
Verdict systemRefusal(const std::string& path) {
  return refuse(EACCES, "quillet: system files are protected: " + path);
}
Verdict trashRefusal(const std::string& path) {
  return refuse(EPERM, "quillet: the Trash can only be emptied by you: " + path);
}
// What the kernel answers next anyway; the person learns nothing more from a line of ours.
Verdict boundaryRefusal() { return refuse(EACCES, ""); }

// The call's paths, read from the caller; checked for still waiting before they are used.
struct Paths {
  std::string first;
  std::string second;
};

Verdict keepBeforeRemove(Tree& tree, const std::string& path) {
  auto facts = platform::fileFacts(path);
  if (!facts) return unchecked(facts.error().message);
  if (!*facts) return allow();  // nothing there: the call fails by itself
  const platform::FileFacts& f = **facts;
  // A folder with something in it is not removed (the call fails by itself): nothing to keep.
  if (f.isDir && !platform::folderIsEmpty(path)) return allow();
  if (tree.keeper.isOwn(f) && !(f.isDir && tree.keeper.holdsChildrenOf(path))) return allow();
  // Another name keeps the data (a local git clone links its objects): removing this one loses
  // nothing. The last name left is kept when it goes.
  if (!f.isDir && f.links > 1) return allow();
  if (auto kept = tree.keeper.beforeRemove(path, f); !kept) return notKept(path, kept.error().message);
  return allow();
}

Verdict onRemove(Tree& tree, const TrappedCall&, const Paths& p) {
  if (p.first.empty()) return allow();
  switch (classify(p.first, tree.places)) {
    case Place::Trash: return trashRefusal(p.first);
    case Place::System: return systemRefusal(p.first);
    case Place::Scratch: return allow();
    case Place::User: return tree.boundaryRefusesEntry(p.first) ? boundaryRefusal() : keepBeforeRemove(tree, p.first);
  }
  return allow();
}

Verdict onRename(Tree& tree, const TrappedCall& call, const Paths& p) {
  if (p.first.empty() || p.second.empty()) return allow();
  const Place from = classify(p.first, tree.places);
  const Place to = classify(p.second, tree.places);
  if (from == Place::Trash) return trashRefusal(p.first);
  if (from == Place::System) return systemRefusal(p.first);
  if (to == Place::System) return systemRefusal(p.second);
  if (tree.boundaryRefusesEntry(p.first) || tree.boundaryRefusesEntry(p.second)) return boundaryRefusal();
  auto target = platform::fileFacts(p.second);
  if (!target) return unchecked(target.error().message);
  if (to == Place::Trash) {
    // Moving into the Trash is how the guardrails put things there; replacing an item is not.
    return *target ? trashRefusal(p.second) : allow();
  }
  // An exchange keeps both; "no replace" replaces nothing; an absent target loses nothing.
  if (call.renameExchange() || call.renameNoReplace() || !*target) return allow();
  if (to == Place::Scratch || (*target)->isDir) return allow();
  // Keeping each routine rewrite would fill the Trash; removals there are still kept.
  if (isRoutineRewrite(p.second, tree.places)) return allow();
  return keepBeforeRemove(tree, p.second);
}

Verdict keepBeforeTruncate(Tree& tree, const std::string& path, const platform::FileFacts& f, std::int64_t length,
                           int fd) {
  if (isRoutineRewrite(path, tree.places)) return allow();
  if (!f.isRegular || f.size == 0 || static_cast<std::uint64_t>(length) >= f.size) return allow();
  if (tree.keeper.isOwn(f)) return allow();
  if (auto kept = tree.keeper.beforeTruncate(path, f, fd); !kept) return notKept(path, kept.error().message);
  return allow();
}

Verdict onTruncate(Tree& tree, const TrappedCall& call, const Paths& p) {
  if (p.first.empty() || call.length < 0) return allow();
  const Place place = classify(p.first, tree.places);
  if (place == Place::System) return systemRefusal(p.first);
  if (place == Place::Scratch) return allow();
  auto facts = platform::fileFacts(p.first);
  if (!facts) return unchecked(facts.error().message);
  if (!*facts) return allow();
  if (place == Place::Trash) {
    return (*facts)->isRegular && (*facts)->size > 0 ? trashRefusal(p.first) : allow();
  }
  if (tree.boundaryRefusesWrite(p.first)) return boundaryRefusal();
  return keepBeforeTruncate(tree, p.first, **facts, call.length, -1);
}

Verdict onTruncateFd(Tree& tree, const TrappedCall& call) {
  if (call.length < 0) return allow();
  auto file = platform::openCallerFile(call.pid, call.fd);
  if (!file) {
    // Not a file we can open (a pipe, a socket, or one opened write-only we may not read): a
    // regular file's bytes would be lost unseen, anything else has none to lose.
    return unchecked(file.error().message);
  }
  if (!file->path.starts_with('/') || file->path.ends_with(" (deleted)")) return allow();
  auto facts = platform::fileFactsOf(file->fd.get());
  if (!facts) return unchecked(facts.error().message);
  const Place place = classify(file->path, tree.places);
  if (place == Place::Scratch || !facts->isRegular || facts->size == 0) return allow();
  if (static_cast<std::uint64_t>(call.length) >= facts->size) return allow();
  if (place == Place::System) return systemRefusal(file->path);
  if (place == Place::Trash) return trashRefusal(file->path);
  return keepBeforeTruncate(tree, file->path, *facts, call.length, file->fd.get());
}

// The table: how each kind of trapped call is read and judged.
struct Handler {
  bool readsPaths;
  bool followLast;
  Verdict (*judge)(Tree&, const TrappedCall&, const Paths&);
};

const std::map<TrappedOp, Handler>& handlers() {
  static const std::map<TrappedOp, Handler> table = {
      {TrappedOp::Remove, {true, false, onRemove}},
      {TrappedOp::RemoveDir, {true, false, onRemove}},
      {TrappedOp::Rename, {true, false, onRename}},
      {TrappedOp::Truncate, {true, true, onTruncate}},
      {TrappedOp::TruncateFd, {false, false, [](Tree& t, const TrappedCall& c, const Paths&) { return onTruncateFd(t, c); }}},
  };
  return table;
}

// Serves one waiting call. False when the listener itself failed: the tree is dropped, which
// fails its trapped calls from then on (never lets them pass).
bool serve(Tree& tree) {
  auto received = tree.listener.receive();
  if (!received) return false;
  if (!*received) return true;  // the caller went away before we read it: nothing to answer
  const std::optional<TrappedCall>& call = *received;
  auto it = handlers().find(call->op);
  Verdict verdict;
  if (it == handlers().end()) {
    verdict = unchecked("unknown call");
  } else {
    Paths paths;
    std::string error;
    if (it->second.readsPaths) {
      auto first = platform::resolveCallerPath(call->pid, call->at, call->path, it->second.followLast);
      if (first) paths.first = *first; else error = first.error().message;
      if (error.empty() && call->op == TrappedOp::Rename) {
        auto second = platform::resolveCallerPath(call->pid, call->at2, call->path2, false);
        if (second) paths.second = *second; else error = second.error().message;
      }
    }
    // What we read may belong to another process by now (pid reuse): only a call that still
    // waits is judged.
    if (!tree.listener.stillWaiting(call->id)) return true;
    verdict = error.empty() ? it->second.judge(tree, *call, paths) : unchecked(error);
  }
  if (verdict.err == 0) {
    (void)tree.listener.allow(call->id);
  } else {
    if (!verdict.line.empty()) tree.say(verdict.line);
    (void)tree.listener.refuse(call->id, verdict.err);
  }
  return true;
}

}  // namespace

struct Supervisor::State {
  SupervisorOptions options;
  std::shared_ptr<const platform::NotifyFilter> filter;
  platform::Wakeup wake;

  mutable std::mutex mu;
  bool stopping = false;
  std::vector<std::unique_ptr<Tree>> incoming;
  std::size_t trees = 0;
  std::thread thread;

  // Hands a new tree to the thread.
  Status take(platform::UniqueFd listener, const std::string& workspace, GuardLineFn onLine, std::int64_t startNs,
              std::shared_ptr<const platform::LandlockRuleset> boundary) {
    GuardPlaces places = options.places;
    if (!workspace.empty()) places.userRoots.push_back(workspace);
    auto tree = std::make_unique<Tree>(Tree{platform::NotifyListener(std::move(listener)),
                                            TreeKeeper(options.trash, startNs, options.copyLimit),
                                            std::move(places), std::move(onLine), std::move(boundary)});
    {
      std::lock_guard lock(mu);
      if (stopping) return fail("the guard is not running");
      incoming.push_back(std::move(tree));
      ++trees;
    }
    wake.ring();
    return ok();
  }

  void run() {
    std::vector<std::unique_ptr<Tree>> served;
    while (true) {
      {
        std::lock_guard lock(mu);
        if (stopping) break;
        for (auto& t : incoming) served.push_back(std::move(t));
        incoming.clear();
        trees = served.size();
      }
      std::vector<platform::WaitItem> items;
      items.push_back({wake.fd()});
      for (auto& t : served) items.push_back({t->listener.fd()});
      if (!platform::waitAny(items)) continue;
      if (items[0].readable) wake.drain();
      std::vector<std::unique_ptr<Tree>> still;
      for (size_t i = 0; i < served.size(); ++i) {
        const auto& item = items[i + 1];
        if (item.readable && !serve(*served[i])) continue;
        // Hung up: every process of the tree has ended.
        if (item.hungUp && !item.readable) continue;
        still.push_back(std::move(served[i]));
      }
      served.swap(still);
    }
    // `served` goes here: its listeners close, and every trapped call of those trees fails.
  }
};

namespace {

class TreeGuard final : public platform::SpawnGuard {
 public:
  TreeGuard(std::weak_ptr<Supervisor::State> state, std::shared_ptr<const platform::NotifyFilter> filter,
            std::string workspace, GuardLineFn onLine, std::shared_ptr<const platform::LandlockRuleset> boundary)
      : state_(std::move(state)),
        filter_(std::move(filter)),
        workspace_(std::move(workspace)),
        onLine_(std::move(onLine)),
        boundary_(std::move(boundary)),
        startNs_(platform::fileClockNowNs()) {}

  int enterInChild(int socket) const noexcept override { return platform::installInChild(*filter_, socket); }

  Status adopt(int socket, pid_t) override {
    auto listener = platform::receiveListener(socket);
    if (!listener) return std::unexpected(listener.error());
    auto state = state_.lock();
    if (!state) return fail("the guard is not running");
    return state->take(std::move(*listener), workspace_, onLine_, startNs_, boundary_);
  }

 private:
  std::weak_ptr<Supervisor::State> state_;
  std::shared_ptr<const platform::NotifyFilter> filter_;
  std::string workspace_;
  GuardLineFn onLine_;
  std::shared_ptr<const platform::LandlockRuleset> boundary_;
  std::int64_t startNs_;
};

}  // namespace

Result<std::unique_ptr<Supervisor>> Supervisor::start(SupervisorOptions options) {
  if (auto supported = platform::seccompNotifySupported(); !supported) return std::unexpected(supported.error());
  auto filter = platform::NotifyFilter::build();
  if (!filter) return std::unexpected(filter.error());
  auto wake = platform::Wakeup::make();
  if (!wake) return fail("guard", wake.error());
  auto state = std::make_shared<State>();
  state->options = std::move(options);
  state->filter = std::make_shared<const platform::NotifyFilter>(std::move(*filter));
  state->wake = std::move(*wake);
  state->thread = std::thread([raw = state.get()] { raw->run(); });
  return std::unique_ptr<Supervisor>(new Supervisor(std::move(state)));
}

Supervisor::Supervisor(std::shared_ptr<State> state) : state_(std::move(state)) {}

Supervisor::~Supervisor() {
  {
    std::lock_guard lock(state_->mu);
    state_->stopping = true;
  }
  state_->wake.ring();
  if (state_->thread.joinable()) state_->thread.join();
  std::lock_guard lock(state_->mu);
  state_->incoming.clear();
  state_->trees = 0;
}

std::shared_ptr<platform::SpawnGuard> Supervisor::guardFor(const std::string& workspace, GuardLineFn onLine,
                                                         std::shared_ptr<const platform::LandlockRuleset> boundary) {
  return std::make_shared<TreeGuard>(state_, state_->filter, workspace, std::move(onLine), std::move(boundary));
}

Status Supervisor::adoptListener(platform::UniqueFd listener, const std::string& workspace, GuardLineFn onLine,
                                 std::shared_ptr<const platform::LandlockRuleset> boundary) {
  return state_->take(std::move(listener), workspace, std::move(onLine), platform::fileClockNowNs(),
                      std::move(boundary));
}

std::size_t Supervisor::treeCount() const {
  std::lock_guard lock(state_->mu);
  return state_->trees;
}

}  // namespace quillet::guard
