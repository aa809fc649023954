#include "setup/InstallPromptAnswerer.h"

#include <thread>

#include "setup/InstallerEnvironment.h"
#include "setup/InstallPrompts.h"
#include "setup/SetupTool.h"

namespace quillet::setup {

namespace {
constexpr const char* kSudoAnsweredNote = "Supplying sudo credentials...";
constexpr const char* kHomebrewContinuedNote = "Continuing Homebrew installer...";
// How often the answerer looks whether the terminal stopped echoing.
constexpr std::chrono::milliseconds kEchoPoll{10};
// A password prompt is answered at most this often per entry; a third one waits for the user.
constexpr int kMaxPasswordAnswers = 2;
}  // namespace

InstallPromptAnswerer::InstallPromptAnswerer(std::string id, std::string password, InstallerTerminal& term,
                                             SetupEvents& events, std::chrono::milliseconds echoWait,
                                             std::function<void(const std::string&)> logLine)
    : id_(std::move(id)),
      answersContinuePrompt_(toolDoes(id_, &SetupTool::answersContinuePrompt)),
      password_(std::move(password)),
      term_(term),
      events_(events),
      echoWait_(echoWait),
      logLine_(std::move(logLine)) {}

InstallPromptAnswerer::~InstallPromptAnswerer() { wipeSecret(password_); }

void InstallPromptAnswerer::log(const std::string& line) const {
  if (logLine_) logLine_(line);
}

// Waits until the terminal stops echoing (a program is reading a password); false when it still
// echoes after the configured wait.
bool InstallPromptAnswerer::waitUntilNotEchoing() const {
  const auto deadline = std::chrono::steady_clock::now() + echoWait_;
  for (;;) {
    if (!term_.echoing()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kEchoPoll);
  }
}

void InstallPromptAnswerer::onOutput(const std::string& piece) {
  const bool canAnswerPassword = !password_.empty() && passwordsSent_ < kMaxPasswordAnswers;
  const bool canContinue = answersContinuePrompt_ && !continued_;
  if (!canAnswerPassword && !canContinue) return;
  const std::string text = appendSetupRecentOutput(recent_, piece);
  if (canAnswerPassword && shouldAutoSendSudoPassword(text) && waitUntilNotEchoing()) {
    recent_.clear();
    events_.output(kSetupInstallEvents, greyNote(kSudoAnsweredNote));
    std::string answer = password_ + "\n";
    auto written = term_.write(answer);
    wipeSecret(answer);
    if (!written) log("setup sudo autofill: " + written.error().message);
    ++passwordsSent_;
  }
  if (canContinue && shouldAutoContinueHomebrew(id_, text)) {
    events_.output(kSetupInstallEvents, greyNote(kHomebrewContinuedNote));
    auto written = term_.write("\r");
    if (!written) log("setup homebrew autofill: " + written.error().message);
    continued_ = true;
  }
}

}  // namespace quillet::setup
