#include "platform/Detached.h"

#include "platform/ProcessEnvironment.h"
#include "platform/Spawn.h"

namespace quillet::platform {

Status startDetached(const std::vector<std::string>& argv) {
  // A short-lived sh puts the program in the background and exits, so the program is
  // re-parented and never becomes our zombie.
  SpawnSpec spec;
  spec.argv = {"/bin/sh", "-c", "\"$0\" \"$@\" </dev/null >/dev/null 2>&1 &"};
  spec.argv.insert(spec.argv.end(), argv.begin(), argv.end());
  spec.env = environmentList();
  ChildStdio stdio;
  stdio.newSession = true;
  auto child = spawnProcess(spec, stdio);
  if (!child) return std::unexpected(child.error());
  ExitStatus status = child->wait();
  if (!status.exitedNormally() || status.code != 0) return fail(status.describe());
  return ok();
}

}  // namespace quillet::platform
