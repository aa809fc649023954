// The setup record kept in ~/.config/quillet/setup.json: whether onboarding finished, the chosen
// AI tools, whether the dependency step was left unfinished, and the free-form preferences.
//
// The file form is a JSON object with two-space indentation and this key order: "completed"
// (always), "completedAt", "workspacePath", "aiTools" (each only when not empty), "depsSkipped"
// (only when true), "preferences" (only when not empty, keys sorted).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"

namespace quillet::setup {

struct SetupState {
  bool completed = false;
  std::string completedAt;    // local time, RFC 3339 with whole seconds and zone offset
  std::string workspacePath;
  std::vector<std::string> aiTools;
  bool depsSkipped = false;
  std::map<std::string, std::string> preferences;

  bool operator==(const SetupState&) const = default;
};

// The file's text for `state`. Invalid UTF-8 in any text is replaced, never an error.
std::string encodeSetupState(const SetupState& state);

// Reads the file's text. Keys other than the record's are ignored and a null value counts as
// absent; text that is not a JSON object, or a known key of the wrong type, is an error
// ("malformed setup file: ...").
Result<SetupState> decodeSetupState(std::string_view text);

}  // namespace quillet::setup
