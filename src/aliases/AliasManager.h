// The user's shell aliases, kept in one managed block of ~/.zshrc. When the login shell is bash
// (tabs run $SHELL) the same block is kept in ~/.bashrc too, so a saved alias works in every tab;
// a ~/.bashrc that already holds the block is kept in step whatever the shell.
//
// Every change reads the file afresh, backs it up once (<file>.quillet-backup, never refreshed),
// and replaces it whole through a temporary file of its own and one rename, under one lock, so
// overlapping saves never lose each other. A linked start-up file stays linked: the rewrite goes
// to its target. Validation comes before any file access.
//
// Thread rules: every method from any thread, several at once.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Result.h"

namespace quillet::aliases {

struct ShellAlias {
  std::string name;
  std::string command;
};

struct SuggestedAlias {
  std::string name;
  std::string command;
  std::string description;
  std::string skillId;
};

inline void to_json(nlohmann::json& j, const ShellAlias& a) {
  j = nlohmann::json{{"name", a.name}, {"command", a.command}};
}
inline void to_json(nlohmann::json& j, const SuggestedAlias& a) {
  j = nlohmann::json{
      {"name", a.name}, {"command", a.command}, {"description", a.description}, {"skillId", a.skillId}};
}

class AliasManager {
 public:
  // The aliases of the managed block of ~/.zshrc, in file order. Error: "failed to read .zshrc: ...".
  Result<std::vector<ShellAlias>> GetAliases() const;
  // Adds the alias, or replaces the command of the first alias of that name in the block.
  Status SaveAlias(const std::string& name, const std::string& command);
  // Errors: "no quillet aliases found", "alias '<name>' not found".
  Status DeleteAlias(const std::string& name);
  // Aliases that start Claude on one of the catalogue's slash commands.
  std::vector<SuggestedAlias> GetSuggestedAliases() const;
  // "existing alias: <command>" for an alias of that name outside the managed block,
  // "shadows system command: <path>" for a command on our command path, else "".
  Result<std::string> CheckAliasConflict(const std::string& name) const;

 private:
  std::mutex mu_;  // serialises every rewrite of the start-up files
};

}  // namespace quillet::aliases
