// Runs one command under the guard below the shell, served by a supervisor of its own, and
// exits with the command's status: what bench/guard.sh times against the same command run
// plainly. The Trash is the one of $HOME. With --bounded the command is also held to the
// workspace boundary, the working folder being its workspace. With --floor the same calls are
// trapped, but a bare supervisor lets each go on without looking at it: what trapping alone
// costs on this machine, the least any guard of this kind can cost.
//
//   guard_run [--bounded | --floor] <program> [args...]
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/Home.h"
#include "guard/Boundary.h"
#include "guard/Supervisor.h"
#include "platform/CommandEnv.h"
#include "platform/ProcessEnvironment.h"
#include "platform/SeccompNotify.h"
#include "platform/Spawn.h"
#include "platform/Trash.h"
#include "platform/WaitSet.h"

using namespace quillet;

namespace {

// Traps what the guard traps and lets every call go on unread.
class BareGuard final : public platform::SpawnGuard {
 public:
  explicit BareGuard(platform::NotifyFilter filter) : filter_(std::move(filter)) {}
  ~BareGuard() override {
    if (thread_.joinable()) thread_.join();
  }
  int enterInChild(int socket) const noexcept override { return platform::installInChild(filter_, socket); }
  Status adopt(int socket, pid_t) override {
    auto fd = platform::receiveListener(socket);
    if (!fd) return std::unexpected(fd.error());
    thread_ = std::thread([listener = platform::NotifyListener(std::move(*fd))]() mutable {
      std::vector<platform::WaitItem> items{{listener.fd()}};
      while (platform::waitAny(items)) {
        if (items[0].readable) {
          auto call = listener.receive();
          if (call && *call) (void)listener.allow((*call)->id);
        } else if (items[0].hungUp) {
          return;  // the tree has ended
        }
      }
    });
    return ok();
  }

 private:
  platform::NotifyFilter filter_;
  std::thread thread_;
};

// Starts `spec` and waits for it: its exit status, or 128 + the signal that ended it.
int runToEnd(const platform::SpawnSpec& spec) {
  auto child = platform::spawnProcess(spec, {});
  if (!child) {
    std::fprintf(stderr, "guard_run: %s\n", child.error().message.c_str());
    return 2;
  }
  auto status = child->wait();
  return status.code >= 0 ? status.code : 128 + status.signal;
}

int runBare(platform::SpawnSpec spec) {
  auto filter = platform::NotifyFilter::build();
  if (!filter) {
    std::fprintf(stderr, "guard_run: %s\n", filter.error().message.c_str());
    return 2;
  }
  auto guard = std::make_shared<BareGuard>(std::move(*filter));
  spec.guard = guard;
  return runToEnd(spec);
}

}  // namespace

int main(int argc, char** argv) {
  const bool bounded = argc > 1 && std::string(argv[1]) == "--bounded";
  const bool bare = argc > 1 && std::string(argv[1]) == "--floor";
  const int first = bounded || bare ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: guard_run [--bounded | --floor] <program> [args...]\n");
    return 2;
  }
  platform::SpawnSpec spec;
  spec.argv.assign(argv + first, argv + argc);
  spec.env = processEnv();
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd)) spec.workDir = cwd;
  if (bare) return runBare(std::move(spec));
  const std::string home = homeDir();
  if (auto made = platform::ensureTrashFolder(home); !made) {
    std::fprintf(stderr, "guard_run: %s\n", made.error().message.c_str());
    return 2;
  }
  guard::SupervisorOptions options;
  options.trash = platform::userTrashFolders(home);
  options.places = guard::defaultPlaces(home, "");
  options.places.trash = platform::trashFolder(home);
  auto supervisor = guard::Supervisor::start(std::move(options));
  if (!supervisor) {
    std::fprintf(stderr, "guard_run: %s\n", supervisor.error().message.c_str());
    return 2;
  }
  if (bounded) {
    auto built = guard::buildBoundary(
        spec.workDir, guard::writablePlaces({home, platform::getEnv("TMPDIR"), platform::getEnv("XDG_CACHE_HOME"),
                                             platform::trashFolder(home)}));
    if (!built) {
      std::fprintf(stderr, "guard_run: %s\n", built.error().message.c_str());
      return 2;
    }
    spec.boundary = std::make_shared<const platform::LandlockRuleset>(std::move(*built));
  }
  // The guard knows the boundary, as the app's trees do: what the kernel will refuse is refused
  // first, with nothing kept in the Trash.
  spec.guard = (*supervisor)->guardFor(
      spec.workDir, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }, spec.boundary);
  return runToEnd(spec);
}
