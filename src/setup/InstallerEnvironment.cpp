/*
 * Builds what an installer needs to start and keeps the terminal size shared between the page and
 * later launches. launch() collects the environment, the shell command line, the home folder and
 * the size into one InstallerLaunch. resizeInstallers() stores a new size here first and then
 * passes it to the sessions already running.
 */
#include "setup/InstallerEnvironment.h"

#include <string.h>

#include "platform/CommandEnv.h"

namespace quillet::setup {

InstallerEnvironment::InstallerEnvironment(platform::SetupPlatform platform, std::function<std::string()> home)
    : platform_(std::move(platform)), home_(std::move(home)) {}

std::vector<std::string> InstallerEnvironment::environment() const {
  EnvList env = enrichCommandEnv(processEnv(), {});
  setEnvValue(env, "SUDO_PROMPT", kInstallerSudoPrompt);
  // A desktop launcher may start us without a terminal type; installers draw progress bars.
  if (envValue(env, "TERM").empty()) setEnvValue(env, "TERM", "xterm-256color");
  return env;
}

InstallerLaunch InstallerEnvironment::launch(const std::string& sessionId, const std::string& command) const {
  InstallerLaunch l;
  l.sessionId = sessionId;
  l.env = environment();
  // The path comes from the environment just built, so the shell command gets the same widened
  // PATH as the installer.
  l.argv = platform_.shellCommand(command, envValue(l.env, "PATH"));
  l.workDir = home_();
  l.size = size();
  return l;
}

void InstallerEnvironment::setSize(platform::PtySize size) {
  // Rows and columns share one atomic word, so a reader can't pair the rows of one resize with the
  // columns of another. 24 by 80 is stored as 24 * 65536 + 80 = 1572944.
  size_.store((static_cast<uint32_t>(size.rows) << 16) | size.cols, std::memory_order_relaxed);
}

platform::PtySize InstallerEnvironment::size() const {
  const uint32_t packed = size_.load(std::memory_order_relaxed);
  return {static_cast<uint16_t>(packed >> 16), static_cast<uint16_t>(packed & 0xFFFF)};
}

Status resizeInstallers(terminal::TerminalService& terminal, InstallerEnvironment& environment, int rows, int cols) {
  const platform::PtySize size{static_cast<uint16_t>(rows), static_cast<uint16_t>(cols)};
  // Stored before the loop, so a launch from here on already picks up the new size.
  environment.setSize(size);
  Status result = ok();
  for (const auto& session : terminal.SessionsWithPrefix("setup-")) {
    auto resized = session->resize(size.rows, size.cols);
    // A failure doesn't end the loop: the remaining sessions are still resized, and the first
    // error is the one kept.
    if (!resized && result) result = resized;
  }
  return result;
}

void wipeSecret(std::string& secret) {
  // Unlike a plain memset, explicit_bzero is not optimised away. It has to come before clear(),
  // which sets the size to 0 and leaves the bytes in place.
  if (!secret.empty()) ::explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace quillet::setup
