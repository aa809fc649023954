#include "guard/EntryDoor.h"

#include <atomic>
#include <thread>
#include <vector>

#include "guard/EntryProtocol.h"
#include "platform/FileSystem.h"
#include "platform/ProcessTable.h"
#include "platform/SeccompNotify.h"
#include "platform/UnixSocket.h"
#include "platform/WaitSet.h"

namespace quillet::guard {

std::string entryFolder(const std::string& home, const std::string& runtimeDir, const std::string& stateHome) {
  if (runtimeDir.starts_with('/')) return runtimeDir + "/quillet";
  if (stateHome.starts_with('/')) return stateHome + "/quillet/run";
  return home + "/.local/state/quillet/run";
}

struct EntryDoor::State {
  Supervisor& supervisor;
  FindTab findTab;
  platform::LocalListener listening;
  platform::Wakeup wake;
  std::thread thread;
  std::atomic<bool> stopping{false};

  // "" when the request was served, else why not (the words the helper shows). `boundary`
  // gets the ruleset the served tree must put on itself, if any.
  std::string judge(int connection, std::shared_ptr<const platform::LandlockRuleset>& boundary) {
    // The request is read before anything is judged, so the helper's send never meets a
    // closed socket and it always gets the reason.
    auto message = platform::receiveWithFds(connection, entry::kMaxRequest, 1, kRequestWaitMs);
    if (!message) return "no request came (" + message.error().message + ")";
    auto peer = platform::peerOf(connection);
    if (!peer) return "its sender cannot be told";
    if (!peer->sameUser) return "it comes from another user";
    auto request = entry::parseRequest(message->data);
    if (!request) return "the request was not understood";
    if (message->fds.size() != 1 || !platform::isNotifyListener(message->fds[0].get())) {
      return "no guard listener came with it";
    }
    auto tab = findTab(request->tab);
    if (!tab) return "the tab is not open";
    if (!platform::isDescendantOf(peer->pid, tab->shell)) return "it was not started in that tab";
    if (!tab->boundaryError.empty()) return tab->boundaryError;
    if (auto adopted = supervisor.adoptListener(std::move(message->fds[0]), tab->workspace, std::move(tab->onLine),
                                                tab->boundary);
        !adopted) {
      return adopted.error().message;
    }
    boundary = std::move(tab->boundary);
    return "";
  }

  void answer(int connection) {
    std::shared_ptr<const platform::LandlockRuleset> boundary;
    const std::string refusal = judge(connection, boundary);
    const std::string text = refusal.empty() ? std::string(entry::kOk) : entry::formatRefusal(refusal);
    std::vector<int> fds;
    if (refusal.empty() && boundary) fds.push_back(boundary->fd());
    // A helper gone by now left nothing to tell; its tree, if adopted, ends by itself.
    (void)platform::sendWithFds(connection, text, fds);
  }

  void run() {
    while (true) {
      std::vector<platform::WaitItem> items{{wake.fd()}, {listening.fd()}};
      if (!platform::waitAny(items)) continue;
      if (items[0].readable) {
        wake.drain();
        if (stopping) return;
      }
      while (true) {
        auto connection = platform::acceptLocal(listening.fd());
        if (!connection || !*connection) break;
        answer(connection->get());
      }
    }
  }
};

Result<std::unique_ptr<EntryDoor>> EntryDoor::open(const std::string& folder, Supervisor& supervisor,
                                                   FindTab findTab) {
  if (auto made = platform::makePrivateDirectory(folder); !made) return std::unexpected(made.error());
  // Outside the runtime folder (which the session's end empties) a crashed app's door stays.
  platform::removeStaleProcessSockets(folder, "guard", ".sock");
  auto listening = platform::LocalListener::open(folder + "/" + platform::perProcessName("guard", ".sock"));
  if (!listening) return std::unexpected(listening.error());
  auto wake = platform::Wakeup::make();
  if (!wake) return std::unexpected(wake.error());
  auto state = std::unique_ptr<State>(
      new State{supervisor, std::move(findTab), std::move(*listening), std::move(*wake), {}, {}});
  state->thread = std::thread([raw = state.get()] { raw->run(); });
  return std::unique_ptr<EntryDoor>(new EntryDoor(std::move(state)));
}

EntryDoor::EntryDoor(std::unique_ptr<State> state) : state_(std::move(state)) {}

EntryDoor::~EntryDoor() {
  state_->stopping = true;
  state_->wake.ring();
  if (state_->thread.joinable()) state_->thread.join();
}

const std::string& EntryDoor::socketPath() const { return state_->listening.path(); }

}  // namespace quillet::guard
