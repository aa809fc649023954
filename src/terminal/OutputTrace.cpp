#include "terminal/OutputTrace.h"

#include "platform/FileSystem.h"

namespace quillet::terminal {

bool OutputTrace::usableId(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

void OutputTrace::append(std::string_view bytes) {
  if (!tried_) {
    tried_ = true;
    if (dir_.empty() || !usableId(id_)) return;
    // The trace holds everything the terminal showed: readable by this user only.
    if (!platform::makePrivateDirectory(dir_)) return;
    auto file = platform::AppendFile::open(dir_ + "/" + id_ + ".log", true, 0600);
    if (file) file_.emplace(std::move(*file));
  }
  if (file_) (void)file_->append(bytes);
}

}  // namespace quillet::terminal
