/*
 * Cuts a stream that arrives in arbitrary pieces into lines, keeping the unfinished one between
 * feed calls. An overlong line is reported once and dropped up to its newline; finish delivers a
 * last line that has none.
 */
#include "core/LineSplitter.h"

#include <algorithm>

namespace quillet {

LineSplitter::LineSplitter(size_t maxLine) : maxLine_(maxLine) {
  // The buffer starts small and grows with the line, up to the bound.
  line_.reserve(std::min<size_t>(maxLine_, 64 * 1024));
}

void LineSplitter::feed(std::string_view piece, const LineFn& onLine, const TooLongFn& onTooLong) {
  while (!piece.empty()) {
    const size_t nl = piece.find('\n');
    const std::string_view part = piece.substr(0, nl);
    if (!skipping_) {
      // With a bound of 4, "abc" followed by "de" makes 5 and is dropped.
      if (line_.size() + part.size() > maxLine_) {
        onTooLong();
        line_.clear();
        skipping_ = true;
      } else {
        line_.append(part);
      }
    }
    if (nl == std::string_view::npos) return;
    if (!skipping_) onLine(line_);
    line_.clear();
    skipping_ = false;
    piece.remove_prefix(nl + 1);
  }
}

void LineSplitter::finish(const LineFn& onLine) {
  if (!skipping_ && !line_.empty()) onLine(line_);
  line_.clear();
  skipping_ = false;
}

}  // namespace quillet
