// Reads a child's output stream line by line, with a bound on the line length.
//
// A line longer than the bound is not held whole: it is reported once as too long and skipped
// up to its line end, and reading goes on, so one runaway line neither grows memory without
// bound nor silences the reader while the child lives.
//
// Thread rules: run() on one reading task; wake() from any thread makes run() return soon
// after, even while the stream stays open (held by a process that outlived its parent).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

namespace quillet::platform {

class LineReader {
 public:
  // `fd` stays owned by the caller and must stay open until run() returned.
  LineReader(int fd, size_t maxLine);

  // Calls `onLine` for every line (without its line end; a last line without one included) and
  // `onTooLong` once per over-long line, until end of file, a read error or wake().
  void run(const std::function<void(std::string_view)>& onLine, const std::function<void()>& onTooLong);
  void wake();

 private:
  int fd_;
  size_t maxLine_;
  UniqueFd wakeRead_, wakeWrite_;
};

}  // namespace quillet::platform
