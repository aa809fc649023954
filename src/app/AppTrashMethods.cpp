// The Trash list and Put back: thin forwards to the trash subsystem.
#include "app/App.h"
#include "core/Home.h"
#include "platform/Trash.h"
#include "trash/TrashedItems.h"

namespace quillet {

Result<std::vector<trash::TrashedItem>> App::ListTrashedItems() {
  return trash::TrashedItems(platform::userTrashFolders(homeDir())).list(GetSetupWorkspace());
}

Result<std::string> App::RestoreTrashedItem(const std::string& id) {
  return trash::TrashedItems(platform::userTrashFolders(homeDir())).restore(id);
}

}  // namespace quillet
