// Tabs kept for the next start: thin wrappers that add the user's preference and the shell's
// own folder to the saved-tab store's calls.
#include "app/App.h"
#include "platform/FileSystem.h"
#include "terminal/TerminalService.h"

namespace quillet {

bool App::restoreTabsOn() const { return GetPreference("restoreTabs") != "false"; }

tabs::RestoredTabs App::LoadSavedTabs() {
  if (!restoreTabsOn()) return {};
  tabs::RestoredTabs restored = savedTabs_->load();
  // A folder removed since then: the new shell starts in the workspace instead.
  for (auto& tab : restored.tabs) {
    if (!tab.folder.empty() && !platform::isDirectory(tab.folder)) tab.folder.clear();
  }
  return restored;
}

Status App::SaveTab(const std::string& id, const std::string& kind, const std::string& title, const std::string& aiTool,
                    const std::string& launch, const std::string& chatSessionId, const std::string& screen) {
  if (!restoreTabsOn()) return ok();
  tabs::SavedTab tab{.id = id,
                     .kind = kind == "chat" ? "chat" : "terminal",
                     .title = title,
                     .folder = terminal_->SessionFolder(id),
                     .aiTool = aiTool,
                     .launch = launch,
                     .chatSessionId = chatSessionId,
                     .screen = screen,
                     .savedAt = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count()};
  return savedTabs_->saveTab(std::move(tab));
}

Status App::SaveTabLayout(const std::vector<std::string>& ids, const std::string& activeId) {
  if (!restoreTabsOn()) return ok();
  return savedTabs_->saveLayout(ids, activeId);
}

Status App::ForgetSavedTabs() { return savedTabs_->forget(); }

void App::keepTabFolders() {
  if (!restoreTabsOn()) return;
  savedTabs_->refreshFolders([this](const std::string& id) { return terminal_->SessionFolder(id); });
}

}  // namespace quillet
