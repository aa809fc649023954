// Directory change notification (inotify). A directory watch reports changes to the entries
// directly inside it; callers that want a whole tree add every directory of it, and add new
// directories as they appear.
//
// Thread rules: create(), addDirectory() and wait() belong to one thread at a time (the owner);
// interrupt() may be called from any thread, once or many times, and wakes the owner's wait()
// now and every later one.
//
// Ways it ends: the owner destroys it (closes both descriptors). interrupt() only makes wait()
// return; it never frees anything the owner still uses.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Result.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

class FileWatcher {
 public:
  struct Event {
    std::string path;      // the entry that changed: watched directory + "/" + name
    bool created = false;  // the entry was created in, or moved into, the directory
  };

  struct Batch {
    std::vector<Event> events;
    std::vector<std::string> errors;  // problems the kernel reported, e.g. a lost queue
    bool interrupted = false;         // interrupt() was called
    bool timedOut = false;            // nothing happened before the timeout
  };

  // Error: "inotify_init1: <reason>" or "eventfd: <reason>".
  static Result<std::unique_ptr<FileWatcher>> create();

  // Only create() can name the key, so every watcher starts with both descriptors open.
  class Key {
    friend class FileWatcher;
    Key() = default;
  };
  FileWatcher(Key, UniqueFd inotify, UniqueFd wake);

  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Watches the entries of `dir` (not below it). Adding a directory twice is harmless.
  // Error: "inotify_add_watch <dir>: <reason>".
  Status addDirectory(const std::string& dir);

  // Waits until something is reported, `timeout` has passed (nullopt: no limit), or interrupt()
  // was called. Error: "read inotify: <reason>" / "poll: <reason>".
  Result<Batch> wait(std::optional<std::chrono::milliseconds> timeout);

  void interrupt();

 private:
  void decode(const char* data, size_t size, Batch& batch);

  UniqueFd inotify_;
  UniqueFd wake_;  // eventfd: stays readable once interrupt() wrote to it
  std::map<int, std::string> dirs_;  // watch descriptor -> directory path
};

}  // namespace quillet::platform
