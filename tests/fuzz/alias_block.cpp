// The managed alias block in ~/.zshrc and ~/.bashrc, files people edit by hand. The input is a
// start-up file, then (after a NUL) alias names and commands to save into it, one "name=command"
// per line. Beyond no crash: every alias saved is read back with the command it was saved with,
// and the lines outside the block are kept.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "aliases/AliasBlock.h"
#include "core/Strings.h"
#include "FuzzSupport.h"

using namespace quillet;
using namespace quillet::aliases;
using quillet::fuzz::require;

namespace {

// What saving an alias does to the block: its line replaces the first line of that name, or is
// added at the end (AliasManager::SaveAlias).
void put(AliasBlock& block, const std::string& name, const std::string& line) {
  for (auto& existing : block.inside) {
    auto alias = parseAliasLine(existing);
    if (alias && alias->name == name) {
      existing = line;
      return;
    }
  }
  block.inside.push_back(line);
}

// `got` is `want`, or `want` with one more empty line (the newline a file is given at its end).
bool sameLines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  if (got == want) return true;
  return got.size() == want.size() + 1 && got.back().empty() && std::equal(want.begin(), want.end(), got.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string_view file = input.substr(0, cut);
  const std::string_view saves = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  AliasBlock block = parseAliasBlock(file);
  for (const auto& line : block.inside) (void)parseAliasLine(line);

  std::map<std::string, std::string> saved;
  for (std::string_view entry : fuzz::lines(saves)) {
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string name(entry.substr(0, eq));
    const std::string command(entry.substr(eq + 1));
    if (!validateAliasName(name) || !validateAliasCommand(command)) continue;
    put(block, name, buildAliasLine(name, command));
    saved[name] = command;
  }

  const std::string written = assembleAliasFile(block);
  require(written.ends_with('\n'), "the file ends with a newline");
  const AliasBlock again = parseAliasBlock(written);
  require(again.found, "the written file has the block");
  require(again.inside == block.inside, "the block's lines are read back");
  require(sameLines(again.after, block.after), "the lines after the block are kept");
  std::vector<std::string> before = block.before;
  if (!block.found && !before.empty() && !trimSpace(before.back()).empty()) {
    before.emplace_back();  // the empty line that leads a file's first block
  }
  require(sameLines(again.before, before), "the lines before the block are kept");

  for (const auto& [name, command] : saved) {
    bool found = false;
    for (const auto& line : again.inside) {
      auto alias = parseAliasLine(line);
      if (alias && alias->name == name) {
        require(alias->command == command, "an alias reads back with the command it was saved with");
        found = true;
        break;
      }
    }
    require(found, "a saved alias is in the block");
  }
  return 0;
}
