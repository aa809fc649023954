/*
 * Turns inotify events into batches of changed paths. create() opens two descriptors, one for the
 * kernel's events and one eventfd for waking, and wait() polls both. When events are ready, wait()
 * drains them and passes each buffer to decode(), which looks up the directory in the map filled
 * by addDirectory(). A single batch can carry events and the interrupted flag together.
 */
#include "platform/FileWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/FileSystem.h"

namespace quillet::platform {

namespace {

// Everything that changes what a reinstall would copy: content, names, and folders coming
// and going.
constexpr uint32_t kWatchMask = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_MODIFY | IN_CLOSE_WRITE |
                                IN_ATTRIB | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

FileWatcher::FileWatcher(Key, UniqueFd inotify, UniqueFd wake)
    : inotify_(std::move(inotify)), wake_(std::move(wake)) {}

Result<std::unique_ptr<FileWatcher>> FileWatcher::create() {
  // Non-blocking mode is required: wait() reads until EAGAIN, and a blocking descriptor would hang
  // there once the queue is empty.
  UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify) return fail("inotify_init1: " + errnoText(errno));
  UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake) return fail("eventfd: " + errnoText(errno));
  return std::make_unique<FileWatcher>(Key{}, std::move(inotify), std::move(wake));
}

Status FileWatcher::addDirectory(const std::string& dir) {
  int wd = ::inotify_add_watch(inotify_.get(), dir.c_str(), kWatchMask | IN_ONLYDIR);
  if (wd < 0) return fail("inotify_add_watch " + dir + ": " + errnoText(errno));
  // inotify returns the same descriptor for a directory already watched, so a repeated add
  // overwrites its own entry.
  dirs_[wd] = dir;
  return ok();
}

void FileWatcher::interrupt() {
  uint64_t one = 1;
  // The counter only saturates after 2^64-1 calls; a full counter would still be readable.
  [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

Result<FileWatcher::Batch> FileWatcher::wait(std::optional<std::chrono::milliseconds> timeout) {
  Batch batch;
  pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
  // poll takes a negative timeout as no limit, so a negative duration is raised to 0 and only
  // nullopt becomes -1.
  int timeoutMs = timeout ? static_cast<int>(std::max<int64_t>(0, timeout->count())) : -1;
  int ready;
  do {
    ready = ::poll(fds, 2, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return fail("poll: " + errnoText(errno));
  if (ready == 0) {
    batch.timedOut = true;
    return batch;
  }
  // The wake descriptor is left readable on purpose, so every later wait() returns at once too.
  if (fds[1].revents & POLLIN) batch.interrupted = true;
  if (fds[0].revents & POLLIN) {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) break;
        return fail("read inotify: " + errnoText(errno));
      }
      if (n == 0) break;
      decode(buffer, static_cast<size_t>(n), batch);
    }
  }
  return batch;
}

// Walks the variable-length records in one buffer. A record is a 16-byte header plus `len` bytes
// of padded name: "a.txt" is padded to 16, so the next record starts 32 bytes on.
void FileWatcher::decode(const char* data, size_t size, Batch& batch) {
  size_t offset = 0;
  while (offset + sizeof(inotify_event) <= size) {
    inotify_event event;
    std::memcpy(&event, data + offset, sizeof event);
    const char* name = data + offset + sizeof(inotify_event);
    // Advanced before any `continue`, so skipped records are stepped over too.
    offset += sizeof(inotify_event) + event.len;

    // An overflow record belongs to no watch (its descriptor is -1), so it must be handled before
    // the lookup, which would drop it.
    if (event.mask & IN_Q_OVERFLOW) {
      batch.errors.emplace_back("queue overflow");
      continue;
    }
    auto dir = dirs_.find(event.wd);
    if (dir == dirs_.end()) continue;
    std::string path = dir->second;
    // Events about the watched directory itself carry no name and keep the bare directory path.
    // The name is null-terminated within its padding.
    if (event.len > 0 && name[0] != '\0') path += "/" + std::string(name);
    if (event.mask & IN_IGNORED) {
      // The directory is gone (or its watch was removed): nothing more will come from it.
      dirs_.erase(dir);
      continue;
    }
    // An entry moved in counts as created; a modification or deletion gives false.
    batch.events.push_back(Event{std::move(path), (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0});
  }
}

}  // namespace quillet::platform
