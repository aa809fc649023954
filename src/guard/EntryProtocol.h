// How a tool started in a tab enters the guard: the few words its helper (the `claude`,
// `codex` and `opencode` shims' `_guard_enter`) and the app's door (EntryDoor) exchange over a
// local SOCK_SEQPACKET socket, one message each way. Header-only: the helper is built apart
// from the app's library.
//
// The request, helper → app, with exactly one descriptor: the listener of the guard filter the
// helper has just put on itself.
//   "quillet-guard 1\ntab <tab id>\ntool <program name>\n"
// The answer, app → helper, without descriptors unless said:
//   "ok\n"                the app serves the listener; the helper starts the program
//   "refused <reason>\n"  it does not; the helper says why and starts nothing
// While the workspace boundary is on, an "ok" carries ONE descriptor: the Landlock ruleset the
// helper puts on itself before it starts the program (it starts nothing when that fails).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::guard::entry {

// The environment a tab's shims read.
inline constexpr std::string_view kSocketVariable = "QUILLET_GUARD_SOCKET";  // the door's path
inline constexpr std::string_view kTabVariable = "QUILLET_TAB";              // the tab they run in
// Set in every process tree the app starts under the guard: a shim there starts its program as
// it is, since a second listener cannot be stacked on the first.
inline constexpr std::string_view kGuardedVariable = "QUILLET_GUARDED";

inline constexpr std::string_view kVersionLine = "quillet-guard 1";
inline constexpr std::string_view kOk = "ok\n";
inline constexpr std::string_view kRefusedWord = "refused ";
// A request is a few short lines; anything longer is not one.
inline constexpr std::size_t kMaxRequest = 4096;
inline constexpr std::size_t kMaxAnswer = 1024;
// The descriptors an answer may carry (see above).
inline constexpr std::size_t kMaxAnswerFds = 1;

struct Request {
  std::string tab;
  std::string tool;
};

inline std::string formatRequest(const Request& r) {
  return std::string(kVersionLine) + "\ntab " + r.tab + "\ntool " + r.tool + "\n";
}

// Nothing unless `text` is exactly a request of this version (names without line breaks).
inline std::optional<Request> parseRequest(std::string_view text) {
  auto line = [&text](std::string_view prefix) -> std::optional<std::string> {
    if (!text.starts_with(prefix)) return std::nullopt;
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string value(text.substr(prefix.size(), end - prefix.size()));
    text.remove_prefix(end + 1);
    return value;
  };
  auto version = line(kVersionLine);
  if (!version || !version->empty()) return std::nullopt;
  auto tab = line("tab ");
  auto tool = line("tool ");
  if (!tab || !tool || !text.empty() || tab->empty()) return std::nullopt;
  return Request{*tab, *tool};
}

inline std::string formatRefusal(std::string_view reason) {
  return std::string(kRefusedWord) + std::string(reason) + "\n";
}

// "" for "ok"; the reason of a refusal; "the answer was not understood" otherwise.
inline std::string refusalIn(std::string_view answer) {
  if (answer == kOk) return "";
  if (answer.starts_with(kRefusedWord) && answer.ends_with('\n') && answer.size() > kRefusedWord.size() + 1) {
    return std::string(answer.substr(kRefusedWord.size(), answer.size() - kRefusedWord.size() - 1));
  }
  return "the answer was not understood";
}

}  // namespace quillet::guard::entry
