#include "aliases/AliasManager.h"

#include <filesystem>
#include <optional>

#include "aliases/AliasBlock.h"
#include "core/Home.h"
#include "guardrails/UserConfigFile.h"
#include "platform/FileSystem.h"
#include "platform/InstallFiles.h"
#include "platform/PathOps.h"
#include "platform/ProcessEnvironment.h"
#include "platform/CommandLookup.h"
#include "terminal/SessionLaunch.h"

namespace quillet::aliases {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kNewFileMode = 0644;

// One shell start-up file as read for a change: where its bytes live (a link's target) and
// where its backup goes (beside the name the user knows).
struct StartupFile {
  std::string label;  // ".zshrc"
  fs::path path;      // the file, or a link's target
  fs::path backup;
  std::string text;
  mode_t mode = kNewFileMode;
  bool existed = false;
};

Result<StartupFile> readStartupFile(const std::string& label) {
  const std::string home = homeDir();
  const std::string what = "failed to read " + label;
  if (home.empty()) return fail(what + ": $HOME is not defined");
  const fs::path named = fs::path(home) / label;
  auto file = guardrails::readUserConfigFile(named, kNewFileMode, what);
  if (!file) return std::unexpected(file.error());
  StartupFile out{label, file->path, named.string() + ".quillet-backup", std::move(file->text),
                  file->mode, platform::entryExists(file->path.string())};
  return out;
}

// The first change ever keeps a copy of the file as the user had it.
void backUpOnce(const StartupFile& file) {
  if (!file.existed || platform::entryExists(file.backup.string())) return;
  (void)platform::createFileExclusive(file.backup.string(), file.text, kNewFileMode);
}

Status writeStartupFile(const StartupFile& file, const std::string& text) {
  backUpOnce(file);
  auto written = platform::writeFileAtomic(file.path.string(), text, file.mode);
  if (written) return ok();
  // The temporary file is gone either way; only the step that failed differs.
  const bool renaming = written.error().message.starts_with("rename ");
  return fail(renaming ? "failed to rename temp file" : "failed to write temp file", written.error());
}

constexpr const char* kZshrc = ".zshrc";
constexpr const char* kBashrc = ".bashrc";

bool loginShellIsBash() {
  const std::string shell = platform::getEnv("SHELL");
  return terminal::lastPathElement(shell) == "bash";
}

// ~/.bashrc when it is to be kept in step: the login shell is bash, or the file already holds
// the block. Nothing when neither.
Result<std::optional<StartupFile>> readMirror() {
  auto file = readStartupFile(kBashrc);
  if (!file) return std::unexpected(file.error());
  if (!loginShellIsBash() && !parseAliasBlock(file->text).found) return std::nullopt;
  return std::optional<StartupFile>(std::move(*file));
}

void putAlias(AliasBlock& block, const std::string& name, const std::string& line) {
  for (auto& existing : block.inside) {
    auto alias = parseAliasLine(existing);
    if (alias && alias->name == name) {
      existing = line;
      return;
    }
  }
  block.inside.push_back(line);
}

// Drops every alias line of that name; false when there was none.
bool dropAlias(AliasBlock& block, const std::string& name) {
  const size_t before = block.inside.size();
  std::erase_if(block.inside, [&](const std::string& line) {
    auto alias = parseAliasLine(line);
    return alias && alias->name == name;
  });
  return block.inside.size() != before;
}

}  // namespace

Result<std::vector<ShellAlias>> AliasManager::GetAliases() const {
  auto file = readStartupFile(kZshrc);
  if (!file) return std::unexpected(file.error());
  std::vector<ShellAlias> out;
  for (const auto& line : parseAliasBlock(file->text).inside) {
    if (auto alias = parseAliasLine(line)) out.push_back({alias->name, alias->command});
  }
  return out;
}

Status AliasManager::SaveAlias(const std::string& name, const std::string& command) {
  if (auto valid = validateAliasName(name); !valid) return valid;
  if (auto valid = validateAliasCommand(command); !valid) return valid;
  const std::string line = buildAliasLine(name, command);

  std::lock_guard lock(mu_);
  auto zshrc = readStartupFile(kZshrc);
  if (!zshrc) return std::unexpected(zshrc.error());
  auto mirror = readMirror();
  if (!mirror) return std::unexpected(mirror.error());

  AliasBlock block = parseAliasBlock(zshrc->text);
  putAlias(block, name, line);
  if (auto written = writeStartupFile(*zshrc, assembleAliasFile(block)); !written) return written;
  if (*mirror) {
    AliasBlock bash = parseAliasBlock((*mirror)->text);
    putAlias(bash, name, line);
    return writeStartupFile(**mirror, assembleAliasFile(bash));
  }
  return ok();
}

Status AliasManager::DeleteAlias(const std::string& name) {
  std::lock_guard lock(mu_);
  auto zshrc = readStartupFile(kZshrc);
  if (!zshrc) return std::unexpected(zshrc.error());
  auto mirror = readMirror();
  if (!mirror) return std::unexpected(mirror.error());

  std::vector<StartupFile*> files = {&*zshrc};
  if (*mirror) files.push_back(&**mirror);
  bool anyBlock = false;
  bool anyDropped = false;
  std::vector<std::pair<StartupFile*, std::string>> rewrites;
  for (StartupFile* file : files) {
    AliasBlock block = parseAliasBlock(file->text);
    if (!block.found) continue;
    anyBlock = true;
    if (!dropAlias(block, name)) continue;
    anyDropped = true;
    rewrites.emplace_back(file, assembleAliasFile(block));
  }
  if (!anyBlock) return fail("no quillet aliases found");
  if (!anyDropped) return fail("alias '" + name + "' not found");
  for (const auto& [file, text] : rewrites) {
    if (auto written = writeStartupFile(*file, text); !written) return written;
  }
  return ok();
}

std::vector<SuggestedAlias> AliasManager::GetSuggestedAliases() const {
  // Each starts Claude on a slash command that a catalogue skill installs.
  return {
      {"docs", "claude /google", "Open Google Drive with AI", "google"},
      {"email", "claude /google", "Manage email with AI", "google"},
      {"cal", "claude /google", "Manage calendar with AI", "google"},
      {"stocks", "claude /market", "Look up stocks and markets with AI", "market-data"},
  };
}

Result<std::string> AliasManager::CheckAliasConflict(const std::string& name) const {
  auto zshrc = readStartupFile(kZshrc);
  if (!zshrc) return std::unexpected(zshrc.error());
  std::vector<std::string> texts = {zshrc->text};
  if (auto mirror = readMirror(); mirror && *mirror) texts.push_back((*mirror)->text);

  for (const auto& text : texts) {
    AliasBlock block = parseAliasBlock(text);
    for (const auto* part : {&block.before, &block.after}) {
      for (const auto& line : *part) {
        auto alias = parseAliasLine(line);
        if (alias && alias->name == name) return "existing alias: " + alias->command;
      }
    }
  }
  // A name with a slash is a path, not a command an alias could shadow.
  if (name.find('/') != std::string::npos) return std::string();
  if (std::string path = platform::lookupCommand(name); !path.empty()) {
    return "shadows system command: " + path;
  }
  return std::string();
}

}  // namespace quillet::aliases
