// Recognises an AI tool's folder-trust question in terminal output and works out the keys that
// confirm "Yes, I trust this folder".
//
// The current Claude CLI places every word of its screen with cursor-column sequences and
// highlights "No, exit" first, so the texts are compared with white space and control sequences
// removed, and the answer moves the highlight to the yes line before confirming. Screens without
// a highlight marker (older CLI versions, whose first choice was the yes) get a bare Return.
//
// Not thread-safe: one owner feeds it.
#pragma once

#include <string>
#include <string_view>

namespace quillet::terminal {

class TrustPrompt {
 public:
  // Output is kept while it is at most kRecentLimit bytes; beyond that only the last
  // kRecentKeep bytes are, so a long session costs a bounded scan per piece.
  static constexpr size_t kRecentLimit = 4096;
  static constexpr size_t kRecentKeep = 2048;

  void append(std::string_view output);

  // Whether the recent output holds the question (any of its known phrasings).
  bool questionSeen() const;

  // The keys to write for the screen seen so far: "\r" when the highlight is on the yes choice
  // or no highlight is shown, otherwise the arrow towards the yes line followed by "\r".
  std::string answerKeys() const;

  const std::string& recent() const { return recent_; }

 private:
  std::string recent_;
};

}  // namespace quillet::terminal
