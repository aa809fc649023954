// ~/.config/quillet/setup.json, which people edit by hand: as the app reads it (the setup record
// with the preferences) and as the pre-execution hook reads it live at every call (the workspace
// boundary). Beyond no crash: a record read from the file is written and read back unchanged.
#include <cstdint>
#include <string>

#include "hook/PreToolUseCall.h"
#include "setup/SetupState.h"
#include "FuzzSupport.h"

using namespace quillet;
using quillet::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string home = fuzz::privateHome();
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (auto state = setup::decodeSetupState(text)) {
    const std::string written = setup::encodeSetupState(*state);
    auto again = setup::decodeSetupState(written);
    require(again.has_value(), "the setup file we write can be read");
    require(*again == *state, "the setup record survives writing and reading");
    require(setup::encodeSetupState(*again) == written, "writing the same record gives the same text");
  }

  hook::HookInputs in;
  in.stdinText = R"({"tool_name":"Bash","tool_input":{"command":"rm -rf ../notes old.txt"},"cwd":")" + home +
                 R"(/workspace"})";
  in.session = true;
  in.envWorkspace = home + "/workspace";
  in.envWorkspaceOnly = "1";
  in.home = home;
  in.processCwd = home;
  in.setupPath = home + "/.config/quillet/setup.json";
  in.setupText = text;
  in.trashMove = home + "/.quillet/guardrails/bin/_trash_move";
  (void)hook::runPreToolUse(in);
  return 0;
}
