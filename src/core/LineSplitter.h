// Cuts a stream that arrives in pieces into lines, with a bound on the line length.
//
// A line longer than the bound is not held whole: it is reported once as too long and skipped
// up to its line end, and cutting goes on, so one runaway line neither grows memory without
// bound nor silences what follows it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quillet {

class LineSplitter {
 public:
  using LineFn = std::function<void(std::string_view)>;
  using TooLongFn = std::function<void()>;

  explicit LineSplitter(size_t maxLine);

  // The next piece of the stream: `onLine` for every line it completes (without its line end),
  // `onTooLong` once for each line that outgrows the bound.
  void feed(std::string_view piece, const LineFn& onLine, const TooLongFn& onTooLong);
  // The stream ended: a last line without a line end is a line too.
  void finish(const LineFn& onLine);

 private:
  size_t maxLine_;
  std::string line_;
  bool skipping_ = false;  // inside an over-long line, until its end
};

}  // namespace quillet
