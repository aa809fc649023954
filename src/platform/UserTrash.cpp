/*
 * Builds the path of the user's Trash folder as text, without checking that it exists or creating
 * it.
 */
#include "platform/UserTrash.h"

#include "platform/ProcessEnvironment.h"

namespace quillet::platform {

std::string userTrashDir(const std::string& home) {
#ifdef __APPLE__
  return home + "/.Trash";
#else
  std::string dataHome = getEnv("XDG_DATA_HOME");
  if (!dataHome.starts_with('/')) dataHome = home + "/.local/share";
  return dataHome + "/Trash";
#endif
}

}  // namespace quillet::platform
