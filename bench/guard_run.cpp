// Runs one command under the guard below the shell, served by a supervisor of its own, and
// exits with the command's status: what bench/guard.sh times against the same command run
// plainly. The Trash is the one of $HOME.
//
//   guard_run <program> [args...]
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/Home.h"
#include "guard/Supervisor.h"
#include "platform/CommandEnv.h"
#include "platform/Spawn.h"
#include "platform/Trash.h"

using namespace quillet;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: guard_run <program> [args...]\n");
    return 2;
  }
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
  platform::SpawnSpec spec;
  spec.argv.assign(argv + 1, argv + argc);
  spec.env = processEnv();
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd)) spec.workDir = cwd;
  spec.guard = (*supervisor)->guardFor(spec.workDir, [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
  });
  auto child = platform::spawnProcess(spec, {});
  if (!child) {
    std::fprintf(stderr, "guard_run: %s\n", child.error().message.c_str());
    return 2;
  }
  auto status = child->wait();
  return status.code >= 0 ? status.code : 128 + status.signal;
}
