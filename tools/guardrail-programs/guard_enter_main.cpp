// `_guard_enter <program> [arguments…]`, installed as bin/_guard_enter in the guardrail folder
// and run by the `claude`, `codex` and `opencode` wrappers beside it: starts the real program,
// found further on PATH, under the guard below the shell.
//
// In a tab the app names its door (QUILLET_GUARD_SOCKET) and the tab (QUILLET_TAB). The helper
// connects, puts the guard filter on itself, sends the filter's listener with its request
// (guard/EntryProtocol.h), and starts the program only once the app has said it serves it; the
// filter then holds for the program and everything it starts. When the door is set but cannot be
// reached, or refuses, nothing is started (one "quillet: …" line says why). Without a door (no
// guard on this system, or outside a tab) the program starts as it is, and so it does in a tree
// the app already guards (a second listener cannot be stacked on the first).
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "guard/EntryProtocol.h"
#include "platform/FileSystem.h"
#include "platform/Landlock.h"
#include "platform/ProcessEnvironment.h"
#include "platform/CommandLookup.h"
#include "platform/SeccompNotify.h"
#include "platform/Spawn.h"
#include "platform/UnixSocket.h"

namespace {

using namespace quillet;
namespace entry = guard::entry;

// The app answers at once; a long wait means it is stuck, and the program is not started.
constexpr int kAnswerWaitMs = 15000;

void say(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

int notStarted(const std::string& tool, const std::string& why) {
  say("quillet: " + tool + " was not started: " + why);
  return 1;
}

std::string env(std::string_view name) { return platform::getEnv(std::string(name).c_str()); }

// The folder this helper (and the wrappers) live in, passed over when the real program is sought.
std::string ownFolder() {
  auto self = platform::ownExecutablePath();
  if (!self) return "";
  const size_t slash = self->rfind('/');
  return slash == std::string::npos ? "" : self->substr(0, slash);
}

// Asks the app to serve this process's guard; "" once it does, else why not.
std::string enterGuard(const std::string& socketPath, const std::string& tool) {
  auto connection = platform::connectLocal(socketPath);
  if (!connection) return "the guard cannot be reached (" + connection.error().message + ")";
  auto filter = platform::NotifyFilter::build();
  if (!filter) return filter.error().message;
  // From here until the app answers, every removal this process makes waits for the app: the
  // helper makes none.
  const int listener = platform::installListenerFilter(*filter);
  if (listener == -EBUSY) return "another guard already watches this process";
  if (listener < 0) return "the guard cannot be put on (" + platform::errnoText(-listener) + ")";
  const int fds[] = {listener};
  const int sent = platform::sendWithFds(connection->get(), entry::formatRequest({env(entry::kTabVariable), tool}), fds);
  // Only the app may hold the listener: whoever holds it decides what passes.
  platform::UniqueFd(listener).reset();
  if (sent != 0) return "the guard cannot be reached (" + platform::errnoText(sent) + ")";
  auto answer = platform::receiveWithFds(connection->get(), entry::kMaxAnswer, entry::kMaxAnswerFds, kAnswerWaitMs);
  if (!answer) return "the guard did not answer (" + answer.error().message + ")";
  if (std::string refusal = entry::refusalIn(answer->data); !refusal.empty()) {
    return "the guard refused it (" + refusal + ")";
  }
  // The descriptor an "ok" may carry is the workspace boundary: the tool runs inside it or not
  // at all.
  if (!answer->fds.empty()) {
    if (const int err = platform::restrictSelfWith(answer->fds[0].get()); err != 0) {
      return "the workspace boundary cannot be put on (" + platform::errnoText(err) + ")";
    }
    answer->fds.clear();
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    say("quillet: _guard_enter: no program named");
    return 2;
  }
  const std::string tool = argv[1];
  std::string pathValue = env("PATH");
  if (pathValue.empty()) pathValue = "/usr/local/bin:/usr/bin:/bin";
  const std::string real = platform::lookupCommand(tool, {.path = pathValue, .skipFolder = ownFolder()});
  if (real.empty()) {
    say("quillet: " + tool + ": command not found");
    return 127;
  }
  std::vector<std::string> args(argv + 1, argv + argc);

  const std::string socketPath = env(entry::kSocketVariable);
  bool enter = !socketPath.empty();
  if (enter && env(entry::kGuardedVariable) == "1") {
    const auto state = platform::ownFilterState();
    enter = !(state.filtered && state.noNewPrivs);
  }
  if (enter) {
    if (std::string why = enterGuard(socketPath, tool); !why.empty()) return notStarted(tool, why);
  }
  const int err = platform::becomeProgram(
      real, args, enter ? std::vector<std::string>{std::string(entry::kGuardedVariable) + "=1"} : std::vector<std::string>{});
  say("quillet: " + tool + ": " + platform::errnoText(err));
  return 126;
}
