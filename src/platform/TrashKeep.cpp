/*
 * Stores files in the Trash in two steps: reserveTrashEntry claims a name by creating its record,
 * then keepFileAt or keepOpenFileAt puts the content under a path the caller gives. Content
 * arrives as a hard link, a recreated symlink or a copy, and the copy itself goes from reflink to
 * in-kernel copying to plain reads and writes. The record can later be replaced by
 * rewriteTrashRecord or removed by dropTrashEntry. No state is kept between calls; exclusive
 * creation in the file system settles races for a name.
 */
#include "platform/TrashKeep.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string_view>

#include "core/Encoding.h"
#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

namespace {

FileFacts factsFrom(const struct statx& st) {
  FileFacts f;
  f.isDir = S_ISDIR(st.stx_mode);
  f.isRegular = S_ISREG(st.stx_mode);
  f.size = st.stx_size;
  f.dev = makedev(st.stx_dev_major, st.stx_dev_minor);
  f.ino = st.stx_ino;
  f.mode = st.stx_mode;
  f.links = st.stx_nlink;
  // The kernel clears this bit when the file system has no birth time; without the test, a zero
  // stamp would pass for a file born in 1970.
  if ((st.stx_mask & STATX_BTIME) != 0) {
    f.bornNs = static_cast<std::int64_t>(st.stx_btime.tv_sec) * 1'000'000'000 + st.stx_btime.tv_nsec;
  }
  return f;
}

constexpr unsigned kStatxWanted = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_BTIME;

// The record's Path= value: every byte but "/" and the unreserved ones percent-encoded.
std::string encodeRecordPath(const std::string& path) {
  std::string out;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    out += percentEncode(std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

std::string recordText(const std::string& originalPath) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  // The stamp is local time without a zone and takes 19 characters plus the terminator, well
  // within the buffer.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + encodeRecordPath(originalPath) + "\nDeletionDate=" + stamp + "\n";
}

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A path ending in a slash, "/" included, leaves no last part, so the entry is called "item"
  // rather than getting an empty name.
  return name.empty() ? "item" : name;
}

Status writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno and would loop forever, so it is reported as EIO.
    if (n <= 0) return fail(errnoText(n < 0 ? errno : EIO));
    done += static_cast<size_t>(n);
  }
  return ok();
}

Status copyData(int in, int out, std::uint64_t size) {
  // A reflink shares the blocks (Btrfs, XFS): instant whatever the size.
  if (::ioctl(out, FICLONE, in) == 0) return ok();
  std::uint64_t left = size;
  while (left > 0) {
    // Null offsets make the call advance both descriptors' own positions. If it gives up partway,
    // the read loop below carries on at the byte where it stopped.
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, left, 0);
    if (n < 0 && errno == EINTR) continue;
    // These errors mean this pair of files cannot be copied inside the kernel, not that the data
    // is bad, so plain reads and writes take over.
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) break;
    if (n < 0) return fail(errnoText(errno));
    if (n == 0) return ok();  // shorter than it was: it shrank meanwhile
    left -= static_cast<std::uint64_t>(n);
  }
  if (left == 0) return ok();
  char buf[65536];
  while (true) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errnoText(errno));
    if (n == 0) return ok();
    if (auto w = writeAll(out, std::string(buf, static_cast<size_t>(n))); !w) return w;
  }
}

}  // namespace

Result<std::optional<FileFacts>> fileFacts(const std::string& path) {
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, kStatxWanted, &st) != 0) {
    // ENOTDIR means a parent in the path is not a folder, so nothing can exist there either; both
    // cases are an empty result, not an error.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<FileFacts>();
    return fail("stat " + path + ": " + errnoText(errno));
  }
  return std::optional<FileFacts>(factsFrom(st));
}

Result<FileFacts> fileFactsOf(int fd) {
  struct statx st {};
  // The empty path together with AT_EMPTY_PATH makes statx describe the descriptor itself,
  // whatever has since happened to its name.
  if (::statx(fd, "", AT_EMPTY_PATH, kStatxWanted, &st) != 0) return fail("stat: " + errnoText(errno));
  return factsFrom(st);
}

std::int64_t fileClockNowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

Result<std::string> reserveTrashEntry(const TrashFolders& trash, const std::string& originalPath) {
  const std::string name = baseName(originalPath);
  const std::string text = recordText(originalPath);
  const std::string seconds = std::to_string(std::time(nullptr));
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // For "a.txt" at second 1700000000 the tries run "a.txt", "a.txt_1700000000",
    // "a.txt_1700000000_1", "a.txt_1700000000_2" and so on.
    std::string entry = attempt == 0 ? name : attempt == 1 ? name + "_" + seconds
                                                          : name + "_" + seconds + "_" + std::to_string(attempt - 1);
    const std::string info = trash.info + "/" + entry + ".trashinfo";
    struct stat st {};
    // An item can lie in files/ without a record. Creating the record alone would not notice it,
    // so such a name is passed over first.
    if (::lstat((trash.files + "/" + entry).c_str(), &st) == 0) continue;
    // O_EXCL makes this the actual claim: of two movers trying the same name, one creates the
    // record and the other gets EEXIST and tries the next name.
    UniqueFd fd(::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
      if (errno == EEXIST) continue;
      return fail("cannot write to the Trash: " + errnoText(errno));
    }
    if (auto w = writeAll(fd.get(), text); !w) {
      ::unlink(info.c_str());
      return fail("cannot write to the Trash: " + w.error().message);
    }
    return entry;
  }
  return fail("cannot write to the Trash: " + errnoText(EEXIST));
}

Status rewriteTrashRecord(const TrashFolders& trash, const std::string& name, const std::string& originalPath) {
  const std::string info = trash.info + "/" + name + ".trashinfo";
  // The new text is completed beside the record and renamed over it, so a reader finds either the
  // old record or the whole new one. The deletion date becomes the time of this call.
  const std::string temp = info + ".new";
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return fail("cannot write to the Trash: " + errnoText(errno));
  if (auto w = writeAll(fd.get(), recordText(originalPath)); !w) {
    ::unlink(temp.c_str());
    return fail("cannot write to the Trash: " + w.error().message);
  }
  if (::rename(temp.c_str(), info.c_str()) != 0) {
    ::unlink(temp.c_str());
    return fail("cannot write to the Trash: " + errnoText(errno));
  }
  return ok();
}

void dropTrashEntry(const TrashFolders& trash, const std::string& name, bool withItem) {
  if (withItem) {
    const std::string item = trash.files + "/" + name;
    // On Linux, unlink answers EISDIR for a folder. rmdir then removes it only when empty, so a
    // folder's contents are never deleted here.
    if (::unlink(item.c_str()) != 0 && errno == EISDIR) ::rmdir(item.c_str());
  }
  ::unlink((trash.info + "/" + name + ".trashinfo").c_str());
}

Status keepFileAt(const std::string& from, const std::string& to, bool copy, std::uint64_t limit) {
  // A hard link shares the file's data, so truncating the original would empty the kept one too;
  // `copy` rules that out.
  if (!copy) {
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) return ok();
    // Another file system, or a file the kernel will not let us link (protected_hardlinks).
    if (errno != EXDEV && errno != EPERM && errno != EMLINK) return fail(errnoText(errno));
  }
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return fail(errnoText(errno));
  if (S_ISLNK(st.st_mode)) {
    char target[PATH_MAX];
    ssize_t n = ::readlink(from.c_str(), target, sizeof target);
    // readlink cuts a long target silently and adds no terminator. A result that fills the buffer
    // may be cut, so it is refused.
    if (n < 0 || static_cast<size_t>(n) >= sizeof target) return fail(errnoText(n < 0 ? errno : ENAMETOOLONG));
    if (::symlink(std::string(target, static_cast<size_t>(n)).c_str(), to.c_str()) != 0) return fail(errnoText(errno));
    return ok();
  }
  // O_NONBLOCK keeps the open from hanging on a FIFO with no writer; keepOpenFileAt then refuses
  // it as not regular.
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!in) return fail(errnoText(errno));
  return keepOpenFileAt(in.get(), to, limit);
}

Status keepOpenFileAt(int fromFd, const std::string& to, std::uint64_t limit) {
  struct stat st {};
  if (::fstat(fromFd, &st) != 0) return fail(errnoText(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > limit) return fail("larger than " + std::to_string(limit) + " bytes");
  // O_EXCL guarantees that the unlink after a failed copy removes a file made here, not one that
  // was already at `to`.
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 07777));
  if (!out) return fail(errnoText(errno));
  // Read from the start whatever the caller's own offset is (we share nothing with it: the
  // descriptor is our own, opened through /proc or by path).
  if (::lseek(fromFd, 0, SEEK_SET) < 0 && errno != ESPIPE) return fail(errnoText(errno));
  if (auto copied = copyData(fromFd, out.get(), static_cast<std::uint64_t>(st.st_size)); !copied) {
    ::unlink(to.c_str());
    return copied;
  }
  // The copy takes over the original's access and modification times; a failure to set them does
  // not fail the keep.
  timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out.get(), times);
  return ok();
}

bool folderIsEmpty(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  bool empty = true;
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    // readdir also returns "." and "..", which an empty folder has as well.
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  ::closedir(dir);
  return empty;
}

Status ensureFolderLike(const std::string& path, mode_t mode) {
  // The owner's bits are added so that entries can be created inside: 0555 is requested as 0755.
  if (::mkdir(path.c_str(), (mode & 07777) | 0700) == 0) return ok();
  if (errno != EEXIST) return fail(errnoText(errno));
  struct stat st {};
  // lstat does not follow links, so a link to a folder counts as taken. A folder already there
  // keeps its own mode.
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ok();
  return fail(errnoText(EEXIST));
}

}  // namespace quillet::platform
