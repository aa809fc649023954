#include "terminal/TrustPrompt.h"

#include <cctype>

#include "aitools/ClaudeCli.h"
#include "terminal/TerminalText.h"

namespace quillet::terminal {

namespace claude = aitools::claude;

namespace {

std::string squeezed(std::string_view phrase) { return squeezedScreenText(phrase); }

}  // namespace

void TrustPrompt::append(std::string_view output) {
  recent_.append(output);
  if (recent_.size() > kRecentLimit) recent_.erase(0, recent_.size() - kRecentKeep);
}

bool TrustPrompt::questionSeen() const {
  const std::string screen = squeezedScreenText(recent_);
  for (std::string_view phrase : claude::kTrustPhrases) {
    if (screen.find(squeezed(phrase)) != std::string::npos) return true;
  }
  // The literal form, for output whose cursor movements split words rather than separate them.
  const std::string stripped = stripANSI(recent_);
  for (std::string_view phrase : claude::kTrustPhrases) {
    if (stripped.find(phrase) != std::string::npos) return true;
  }
  return false;
}

std::string TrustPrompt::answerKeys() const {
  const std::string confirm(claude::kKeyConfirm);
  const std::string screen = squeezedScreenText(recent_);
  const std::string marker(claude::kChoiceMarker);
  const size_t markerPos = screen.rfind(marker);
  if (markerPos == std::string::npos) return confirm;

  // The highlighted choice, without a leading "1." style number.
  size_t at = markerPos + marker.size();
  while (at < screen.size() && (std::isdigit(static_cast<unsigned char>(screen[at])) || screen[at] == '.')) {
    ++at;
  }
  const std::string_view highlighted = std::string_view(screen).substr(at);
  if (!highlighted.starts_with("No")) return confirm;

  // The highlight is on a refusal: step towards the yes line. It was drawn below the refusal
  // on every screen seen so far; only a yes line drawn directly above the highlighted refusal
  // (and none after it) sends the highlight up.
  const std::string yes = squeezed(claude::kTrustYesChoice);
  const std::string no = squeezed(claude::kTrustNoChoice);
  const bool yesAfter = screen.find(yes, markerPos) != std::string::npos;
  const size_t yesBefore = markerPos == 0 ? std::string::npos : screen.rfind(yes, markerPos - 1);
  if (!yesAfter && yesBefore != std::string::npos &&
      screen.substr(yesBefore, markerPos - yesBefore).find(no) == std::string::npos) {
    return std::string(claude::kKeyUp) + confirm;
  }
  return std::string(claude::kKeyDown) + confirm;
}

}  // namespace quillet::terminal
