/*
 * Manages the life of one temporary file that stands in for the target. create reserves it, the
 * caller fills it through path(), and commit puts it in place. A non-empty temp_ means the object
 * still owns a file, which the destructor then deletes.
 */
#include "PendingOutput.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/FileSystem.h"

namespace pdfkit {
namespace {

mode_t currentUmask() {
  // umask can be read only by setting it, so the second call puts the old mask back.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

Result<PendingOutput> PendingOutput::create(const std::string& target) {
  std::string dir = ".", name = target;
  if (auto slash = target.find_last_of('/'); slash != std::string::npos) {
    dir = slash == 0 ? "/" : target.substr(0, slash);
    name = target.substr(slash + 1);
  }
  // The temporary name keeps the extension, since some helper programs judge a file by it.
  std::string ext;
  if (auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) ext = name.substr(dot);
  // For "out/report.pdf" this is "out/.report.pdf.pdfkit-XXXXXX.pdf". mkstemps needs the six X
  // right before the suffix, whose length it is given.
  std::string tmpl = dir + "/." + name + ".pdfkit-XXXXXX" + ext;
  int fd = ::mkstemps(tmpl.data(), static_cast<int>(ext.size()));
  if (fd < 0) return fail("cannot write " + target + ": " + quillet::platform::errnoText(errno));
  ::close(fd);
  return PendingOutput(target, std::move(tmpl));
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)) {
  // A moved-from string may keep its text; without clearing it, the old object would delete the
  // new owner's file.
  other.temp_.clear();
}

PendingOutput::~PendingOutput() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

Status PendingOutput::commit() {
  // mkstemps makes the file private; a finished output gets the mode any new file would.
  if (::chmod(temp_.c_str(), 0666 & ~currentUmask()) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
    return fail("cannot write " + target_ + ": " + quillet::platform::errnoText(errno));
  }
  temp_.clear();
  return quillet::ok();
}

long long fileSize(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

}  // namespace pdfkit
