// How every installer is started: the platform's shell around the command line, our
// environment with the command path widened, a fixed sudo prompt, the home folder as working
// folder, and the terminal size the page last asked for.
//
// Thread rule: any thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "platform/Pty.h"
#include "platform/SetupPlatform.h"
#include "setup/InstallerTerminal.h"
#include "terminal/TerminalService.h"

namespace quillet::setup {

// The sudo prompt installers run with, whatever the system's language: the queue recognises
// this text to answer it.
inline constexpr const char* kInstallerSudoPrompt = "[sudo] password for %p: ";

class InstallerEnvironment {
 public:
  // `home` is asked at every launch.
  InstallerEnvironment(platform::SetupPlatform platform, std::function<std::string()> home);

  const platform::SetupPlatform& platform() const { return platform_; }

  InstallerLaunch launch(const std::string& sessionId, const std::string& command) const;

  // The environment installers and helper commands get.
  std::vector<std::string> environment() const;

  // The terminal view's size; new installers start at it (24 by 80 until the page says).
  void setSize(platform::PtySize size);
  platform::PtySize size() const;

 private:
  platform::SetupPlatform platform_;
  std::function<std::string()> home_;
  std::atomic<uint32_t> size_{(24u << 16) | 80u};
};

// The page's terminal view changed size: every running installer ("setup-" and "setup-ai-"
// sessions) gets it, and later installers start at it. Each value is truncated to 16 bits. The
// registry lock is not held while resizing. Error: the first resize that failed.
Status resizeInstallers(terminal::TerminalService& terminal, InstallerEnvironment& environment, int rows, int cols);

// Overwrites the text's bytes before it is released (passwords).
void wipeSecret(std::string& secret);

}  // namespace quillet::setup
