/*
 * Installs the embedded rules file and adds the Trash to the sandbox's writable roots. ensure
 * works in a fixed order, preference, home, rules folder, rules file, then config, and returns at
 * the first failure. ensureTrashWritable does the locking, reading and writing around
 * withTrashWritable, which only computes the new text and touches no file. remove undoes the rules
 * file alone.
 */
#include "guardrails/CodexRules.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "assets/EmbeddedTree.h"
#include "guardrails/UserConfigFile.h"
#include "platform/FileSystem.h"
#include "platform/InstallFiles.h"
#include "platform/Trash.h"

namespace quillet::guardrails {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFileMode = 0644;
constexpr mode_t kRulesDirMode = 0755;
constexpr std::string_view kRulesAsset = "codex-rules/quillet-safety.rules";
constexpr std::string_view kSandboxHeader = "[sandbox_workspace_write]";
constexpr std::string_view kRootsKey = "writable_roots";
constexpr std::string_view kRootsListStart = "writable_roots = [";

// The lock is shared by all CodexRules objects, as the static ensureTrashWritable needs; a
// function-local static is initialised once even when threads race to the first call.
std::mutex& configLock() {
  static std::mutex mu;
  return mu;
}

}  // namespace

CodexRules::CodexRules(HomeFn home, PreferenceFn preference)
    : home_(std::move(home)), preference_(std::move(preference)) {}

std::string CodexRules::rulesPath(const std::string& home) {
  return (fs::path(home) / ".codex" / "rules" / "quillet-safety.rules").string();
}

std::string CodexRules::quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: {
        // char may be signed, and a UTF-8 byte such as 0xC3 would then be negative and pass the <
        // 0x20 test. As unsigned it goes through unchanged.
        auto byte = static_cast<unsigned char>(c);
        // Other control characters have no short escape in TOML; \uXXXX is the one it reads.
        if (byte < 0x20 || byte == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", byte);
          out += buf;
        } else {
          out += c;
        }
      }
    }
  }
  out += '"';
  return out;
}

std::optional<std::string> CodexRules::withTrashWritable(std::string_view text, const std::string& trashPath) {
  if (text.find(trashPath) != std::string_view::npos) return std::nullopt;
  const std::string rootsLine = std::string(kRootsKey) + " = [" + quoted(trashPath) + "]";
  std::string out(text);

  if (text.find(kSandboxHeader) == std::string_view::npos) {
    // Ends an unfinished last line, so the header starts on a line of its own: "a = 1" is followed
    // by a blank line and then the new table.
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += "\n";
    out += kSandboxHeader;
    out += "\n" + rootsLine + "\n";
    return out;
  }
  if (text.find(kRootsKey) == std::string_view::npos) {
    size_t at = out.find(kSandboxHeader);
    // Directly after the header the key is sure to belong to this table; at the end of the file it
    // could fall into a later one. The line break that followed the header now ends the new line.
    out.insert(at + kSandboxHeader.size(), "\n" + rootsLine);
    return out;
  }
  // An existing list gets the Trash as its first element. A list written any other way (no
  // spaces around '=', say) is left to the user rather than guessed at.
  size_t at = out.find(kRootsListStart);
  if (at == std::string::npos) return std::nullopt;
  // ["/a"] becomes ["/t", "/a"] for the Trash path "/t". An empty list ends up with a trailing
  // comma, which TOML allows in arrays.
  out.insert(at + kRootsListStart.size(), quoted(trashPath) + ", ");
  return out;
}

Status CodexRules::ensureTrashWritable(const std::string& home) {
  const std::string trashPath = platform::trashFolder(home);
  // The folder must exist before the sandbox starts, or it cannot be made writable inside it.
  if (auto made = platform::ensureTrashFolder(home); !made) return made;

  // Held from the read to the write, so that two threads cannot start from the same text and lose
  // one of the edits.
  std::lock_guard lock(configLock());

  auto file = readUserConfigFile(fs::path(home) / ".codex" / "config.toml", kFileMode, "cannot read codex config");
  if (!file) return std::unexpected(file.error());

  auto edited = withTrashWritable(file->text, trashPath);
  // No edit counts as success, and the file is not rewritten.
  if (!edited) return ok();
  return platform::writeFileAtomic(file->path.string(), *edited, file->mode);
}

Status CodexRules::ensure() const {
  // Only the exact value "false" turns this off; a missing callback or any other value installs.
  // Rules installed earlier are left in place.
  if (preference_ && preference_("codexGuardrail") == "false") return ok();

  const std::string home = home_();
  if (home.empty()) return fail("cannot find home dir: $HOME is not defined");

  const std::string rulesDir = (fs::path(home) / ".codex" / "rules").string();
  if (auto made = platform::makeDirectories(rulesDir, kRulesDirMode); !made) {
    return fail("cannot create codex rules dir", made.error());
  }

  const assets::EmbeddedFile* rules = assets::findFile(assets::guardrails(), kRulesAsset);
  if (rules == nullptr) {
    return fail("cannot read embedded " + std::string(kRulesAsset) + ": file does not exist");
  }
  if (auto written = platform::writeFileIfChanged(rulesPath(home), rules->bytes, kFileMode); !written) {
    return written;
  }
  return ensureTrashWritable(home);
}

Status CodexRules::remove() const {
  const std::string home = home_();
  if (home.empty()) return ok();
  // The error_code overload reports file system errors here instead of throwing them.
  std::error_code ignored;
  fs::remove(rulesPath(home), ignored);
  return ok();
}

}  // namespace quillet::guardrails
