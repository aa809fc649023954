/*
 * Turns setup progress into the named events the page receives. Each SetupEvents method passes its
 * values straight to the sink and keeps no state between calls. Single installs and AI tool
 * installs share the same methods, and the family argument supplies the event names. The two note
 * helpers only build coloured terminal text, which the caller has to send.
 */
#include "setup/SetupEvents.h"

#include "setup/DependencyCatalog.h"

namespace quillet::setup {

void to_json(nlohmann::json& j, const InstallQueueProgress& p) {
  j = nlohmann::json::object();
  j["currentDepId"] = p.currentDepId;
  j["currentDepName"] = p.currentDepName;
  j["completedCount"] = p.completedCount;
  j["totalCount"] = p.totalCount;
  j["currentElapsed"] = p.currentElapsed;
  j["currentEstimate"] = p.currentEstimate;
  j["totalElapsed"] = p.totalElapsed;
  j["totalEstimate"] = p.totalEstimate;
  j["status"] = p.status;
  // With no failures the key is still present but holds null, not an empty array, so a reader must
  // check for null before looping.
  j["failedDeps"] = p.failedDeps.empty() ? nlohmann::json(nullptr) : nlohmann::json(p.failedDeps);
}

// The leading line break keeps the note off a half-written output line, and the closing reset
// keeps the grey from spreading to the text after it.
std::string greyNote(std::string_view text) {
  return "\r\n\x1b[90m" + std::string(text) + "\x1b[0m\r\n";
}

std::string yellowNote(std::string_view text) {
  return "\r\n\x1b[33m" + std::string(text) + "\x1b[0m\r\n";
}

// Reuses the Dependency record for a status change, leaving its third and fifth fields empty.
void SetupEvents::depStatus(const std::string& id, const std::string& name, const std::string& status) {
  sink_.emit("setup:dep-status", Dependency{id, name, "", status, ""});
}

void SetupEvents::progress(const InstallQueueProgress& p) { sink_.emit("setup:queue-progress", p); }

void SetupEvents::installStart(const InstallEventNames& family, const std::string& id,
                               const std::string& message) {
  // Sends the values as separate event arguments, so their order matters to the receiver.
  sink_.emitArgs(family.start, {id, message});
}

void SetupEvents::output(const InstallEventNames& family, std::string text) {
  sink_.emit(family.output, nlohmann::json(std::move(text)));
}

void SetupEvents::installDone(const InstallEventNames& family, const std::string& id, bool success,
                              const std::string& error) {
  sink_.emitArgs(family.done, {id, success, error});
}

}  // namespace quillet::setup
