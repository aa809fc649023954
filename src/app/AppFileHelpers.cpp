// Bound methods: small file-system, command and secret-store helpers for the page.
#include "app/App.h"
#include "platform/CommandLookup.h"
#include "core/Home.h"
#include "platform/FileSystem.h"
#include "platform/ProcessEnvironment.h"
#include "platform/SecretStore.h"

namespace quillet {

std::string App::GetHomeDir() const { return homeDir(); }

std::string App::GetAppDir() const { return platform::programDir(); }

bool App::DirectoryExists(const std::string& path) const { return platform::isDirectory(path); }

bool App::FileExists(const std::string& path) const { return platform::pathExists(path); }

Status App::CreateDirectory(const std::string& path) const {
  return platform::makeDirectories(path, 0755);
}

// The unqualified listDirectory differs from this method only by its lower-case first letter;
// renaming either to match would make the call recurse.
Result<std::vector<FileEntry>> App::ListDirectory(const std::string& path) const {
  return listDirectory(path);
}

// skillDeps hands this check to the skills code as well, so mock mode hides installed commands
// there too.
bool App::CheckCommandExists(const std::string& name) const {
  // In mock mode the guided setup must see a bare machine.
  if (IsMockMode()) return false;
  // An empty path means not found. CreateCodexSession looks up its program with the same
  // commonFolders option, so both search alike.
  return !platform::lookupCommand(name, {.commonFolders = true}).empty();
}

Status App::StoreSecret(const std::string& key, const std::string& secret) {
  return secrets_->store(key, secret);
}

Result<std::string> App::GetSecret(const std::string& key) { return secrets_->lookup(key); }

// Does a full lookup and drops the value. A lookup that fails for another reason also gives false,
// so false does not prove that the secret is absent.
bool App::HasSecret(const std::string& key) { return secrets_->lookup(key).has_value(); }

Status App::DeleteSecret(const std::string& key) { return secrets_->remove(key); }

}  // namespace quillet
