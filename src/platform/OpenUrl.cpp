#include "platform/OpenUrl.h"

#include "platform/ProcessEnvironment.h"
#include "platform/ProcessRunner.h"
#include "platform/Spawn.h"

namespace quillet::platform {

namespace {
constexpr const char* kOpener = "xdg-open";
}

Status openUrl(const std::string& url) {
  std::string opener = lookPath(kOpener);
  if (opener.empty()) {
    return fail(std::string("exec: \"") + kOpener + "\": executable file not found in $PATH");
  }
  // A short-lived sh puts the opener in the background and exits, so the opener is re-parented
  // and never becomes our zombie; the address travels as an argument, never as shell text.
  SpawnSpec spec;
  spec.argv = {"/bin/sh", "-c", "\"$0\" \"$@\" </dev/null >/dev/null 2>&1 &", opener, url};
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
