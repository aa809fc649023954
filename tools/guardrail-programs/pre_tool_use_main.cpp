// The AI tools' pre-execution hook, installed as hooks/pre-tool-use in the guardrail folder and
// registered in the Claude CLI's settings. Gathers what the call needs from the process and
// hands it to runPreToolUse; see src/hook/PreToolUseCall.h.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/Home.h"
#include "hook/PreToolUseCall.h"
#include "platform/FileSystem.h"
#include "platform/PathOps.h"
#include "platform/ProcessEnvironment.h"

int main(int argc, char** argv) {
  using namespace quillet;
  hook::HookInputs in;
  // Read the call even outside a session, so the tool writing it never meets a closed pipe.
  auto input = platform::readAll(STDIN_FILENO, "stdin");
  in.stdinText = input ? *input : std::string();
  in.session = platform::getEnv("QUILLET_SESSION") == "1";
  if (!in.session) return 0;
  in.envWorkspace = platform::getEnv("QUILLET_WORKSPACE");
  in.envWorkspaceOnly = platform::getEnv("QUILLET_WORKSPACE_ONLY");
  in.home = homeDir();
  std::error_code ec;
  in.processCwd = std::filesystem::current_path(ec).string();
  if (!in.home.empty()) {
    in.setupPath = in.home + "/.config/quillet/setup.json";
    if (auto exists = platform::checkExists(in.setupPath); exists && *exists) {
      auto text = platform::readFile(in.setupPath);
      in.setupText = text ? *text : std::string("\x01");  // unreadable: reported as invalid
    }
  }
  // The Trash helper sits beside the hooks folder, as the guardrail tree is installed.
  std::string self = argc > 0 && std::string(argv[0]).find('/') != std::string::npos ? argv[0] : "";
  if (self.empty()) {
    if (auto own = platform::ownExecutablePath()) self = *own;
  }
  std::filesystem::path dir = std::filesystem::path(self).parent_path();
  if (dir.is_relative()) dir = std::filesystem::path(in.processCwd) / dir;
  in.trashMove = (dir.parent_path() / "bin" / "_trash_move").lexically_normal().string();

  const auto outcome = hook::runPreToolUse(in);
  if (!outcome.out.empty()) (void)platform::writeAll(STDOUT_FILENO, outcome.out, "stdout");
  if (!outcome.err.empty()) (void)platform::writeAll(STDERR_FILENO, outcome.err, "stderr");
  return outcome.exitCode;
}
