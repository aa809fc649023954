/*
 * Looks the opener up before starting anything, so a missing program comes back as an error that
 * names it.
 */
#include "platform/OpenUrl.h"

#include "platform/Detached.h"
#include "platform/CommandLookup.h"

namespace quillet::platform {

namespace {
constexpr const char* kOpener = "xdg-open";
}

Status openUrl(const std::string& url) {
  std::string opener = lookupCommand(kOpener);
  if (opener.empty()) {
    return fail(std::string("exec: \"") + kOpener + "\": executable file not found in $PATH");
  }
  return startDetached({opener, url});
}

}  // namespace quillet::platform
