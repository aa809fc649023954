#include "platform/Trash.h"

#include "platform/FileSystem.h"

namespace quillet::platform {

std::string trashFolder(const std::string& home) {
#ifdef __APPLE__
  return home + "/.Trash";
#else
  return home + "/.local/share/Trash";
#endif
}

Status ensureTrashFolder(const std::string& home) {
  const std::string trash = trashFolder(home);
#ifdef __APPLE__
  const char* parts[] = {""};
#else
  const char* parts[] = {"/files", "/info"};
#endif
  for (const char* part : parts) {
    if (auto made = makeDirectories(trash + part, 0700); !made) return fail("cannot create trash folder", made.error());
  }
  return ok();
}

}  // namespace quillet::platform
