// Shell-alias methods of the page, forwarded to the alias manager.
#include "app/App.h"

namespace quillet {

// Forwards the page's alias calls to the aliases_ member, with no checks or caching here, so name
// rules, conflicts and errors are decided by the manager and its results come back as they are.
Result<std::vector<aliases::ShellAlias>> App::GetAliases() const { return aliases_.GetAliases(); }

Status App::SaveAlias(const std::string& name, const std::string& command) {
  return aliases_.SaveAlias(name, command);
}

Status App::DeleteAlias(const std::string& name) { return aliases_.DeleteAlias(name); }

std::vector<aliases::SuggestedAlias> App::GetSuggestedAliases() const {
  return aliases_.GetSuggestedAliases();
}

Result<std::string> App::CheckAliasConflict(const std::string& name) const {
  return aliases_.CheckAliasConflict(name);
}

}  // namespace quillet
