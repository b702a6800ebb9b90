/*
 * Wraps POSIX calls for files, locks, threads and process exit, so that callers get Status,
 * optional or std::error_code results instead of errno. The helpers in the unnamed namespace own
 * descriptors, write whole buffers and pick temporary names; replace_file chains all three.
 * FileReader and FileLock keep a raw descriptor for their lifetime, and -1 marks an object whose
 * descriptor has moved elsewhere. Since errno is overwritten by later calls, it is turned into
 * text or copied before any cleanup runs.
 */
#include "util/platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "util/os_error.h"

namespace quarvel {
namespace {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same number twice, and by then the number could belong to another open
  // file.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Gives the descriptor up without closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now, reporting a failure (a write that the system could only refuse at close).
  int close() {
    const int result = ::close(fd_);
    // Cleared even when close fails, so the destructor does not close the number again.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// Loops because write may accept only part of the buffer: with 100 bytes to go and 60 taken, the
// next call starts at byte 60. Empty input succeeds without a call.
Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    // No progress and no errno to report; going on could loop forever.
    if (n == 0) return make_error("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

// A new, empty file next to `file` under a name of its own; its path is written to *path.
Expected<int> create_temporary_beside(const std::filesystem::path& file,
                                      std::filesystem::path* path) {
  std::random_device seed;
  // The process id is mixed in so that two processes with equal seeds still tend to pick different
  // names. A clash is harmless in any case, because the open below refuses an existing name.
  std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed() ^
                         static_cast<std::uint64_t>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    // Twelve hex digits hold the 48 random bits kept by the mask. With ".tmp-" and the ending NUL
    // that makes 18 bytes, well inside suffix.
    std::snprintf(suffix, sizeof suffix, ".tmp-%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    *path = file;
    *path += suffix;
    // O_EXCL makes the open fail when anything has this name already, so a file of someone else is
    // never written to. Only that failure leads to another name; others, such as a missing folder,
    // would recur on each attempt.
    const int fd =
        ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    // The caller owns the bare descriptor from here and must close it.
    if (fd >= 0) return fd;
    if (errno != EEXIST) return make_error(os_error_text(errno));
  }
  return make_error(os_error_text(EEXIST));
}

}  // namespace

// Tries the deepest folder first and climbs only on ENOENT. For "a/b/c" with nothing there, the
// calls for "a/b/c" and "a/b" fail, "a" is made, and each level then repeats its mkdir on the way
// back.
Status create_dir_all(const std::filesystem::path& dir) {
  if (dir.empty()) return ok_status();
  if (::mkdir(dir.c_str(), 0777) == 0) return ok_status();
  int err = errno;
  // The root is its own parent, so the comparison ends the recursion there; a single relative name
  // has no parent to create.
  if (err == ENOENT && dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto made = create_dir_all(dir.parent_path()); !made) return made;
    if (::mkdir(dir.c_str(), 0777) == 0) return ok_status();
    err = errno;
  }
  // mkdir also fails when the folder exists already or another process made it a moment ago, and
  // both count as success. stat follows links, so a link to a folder passes too. The error
  // reported stays that of mkdir, not of stat.
  struct stat info {};
  if (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return ok_status();
  return make_error(os_error_text(err));
}

bool path_exists(const std::filesystem::path& path) {
  // stat follows links, so a link whose target is gone counts as absent.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path, bool follow_links) {
  struct stat info {};
  const int rc = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (rc != 0) return std::nullopt;
  auto ns = [](const struct timespec& t) {
    // Widened to 64 bits before multiplying; 2 seconds and 5 nanoseconds become 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  return FileStamp{static_cast<std::uint64_t>(info.st_dev),
                   static_cast<std::uint64_t>(info.st_ino),
                   static_cast<std::uint32_t>(info.st_mode),
                   static_cast<std::uint64_t>(info.st_size),
                   ns(info.st_mtim),
                   ns(info.st_ctim)};
}

Status create_empty_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return make_error(os_error_text(errno));
  if (::close(fd) != 0) return make_error(os_error_text(errno));
  return ok_status();
}

void exit_now(int code) {
  // _exit does not flush stdio, so buffered output would be lost without this.
  std::fflush(nullptr);
  ::_exit(code);
}

BoundedRead read_regular_file(const std::filesystem::path& path, std::size_t max_bytes,
                              bool follow_links) {
  using Outcome = BoundedRead::Outcome;
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow_links ? 0 : O_NOFOLLOW);
  int opened = -1;
  do {
    opened = ::open(path.c_str(), flags);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) return {Outcome::missing, {}};
    if (e == ELOOP || e == ENXIO) return {Outcome::not_regular, {}};  // a link; a socket
    return {Outcome::failed, os_error_text(e)};
  }
  // Takes ownership before the first check, so each return below closes the file.
  FileDescriptor fd(opened);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return {Outcome::failed, os_error_text(errno)};
  if (!S_ISREG(info.st_mode)) return {Outcome::not_regular, {}};
  // A file of exactly max_bytes is accepted. The sign is tested first because a negative size
  // would turn into a huge number in the cast.
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
    return {Outcome::too_large, {}};
  }
  // A regular file reads without blocking; the flag only mattered for the open.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char buf[16384];
  // Reads until end of file rather than for st_size bytes, since the file may have grown or shrunk
  // since fstat.
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {Outcome::failed, os_error_text(errno)};
    }
    if (n == 0) break;
    // The file may grow while it is read: the bound holds all the same.
    if (text.size() + static_cast<std::size_t>(n) > max_bytes) return {Outcome::too_large, {}};
    text.append(buf, static_cast<std::size_t>(n));
  }
  return {Outcome::ok, std::move(text)};
}

std::optional<FileReader> FileReader::open(const std::filesystem::path& path) {
  int opened = -1;
  do {
    opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return std::nullopt;
  FileDescriptor fd(opened);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    return std::nullopt;
  }
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  // Both objects hold the descriptor until release runs. Without the release, fd would close it on
  // return and leave the reader with a dead handle.
  FileReader reader(fd.get(), static_cast<std::uint64_t>(info.st_size));
  fd.release();
  return reader;
}

FileReader::~FileReader() {
  if (handle_ >= 0) ::close(handle_);
}

// pread takes its own offset and leaves the descriptor's position alone, so calls do not depend on
// each other's order. On false, the front of out may already be overwritten. An empty out succeeds
// without touching the file.
bool FileReader::read_at(std::uint64_t offset, std::span<unsigned char> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    // off_t is signed, so a larger offset would turn negative in the cast below.
    if (offset + done > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    const ssize_t n =
        ::pread(handle_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of file before out was full, which counts as failure just as an error does.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

Expected<FileLock> FileLock::take(const std::filesystem::path& lock_path) {
  // O_NOFOLLOW: a link placed there must not make the lock create a file elsewhere.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return make_error(os_error_text(errno));
  // Owns the descriptor before waiting for the lock, so a failed flock still closes it.
  FileLock lock(fd);
  // Waits until the present holder lets go; a signal only restarts the wait.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return make_error(os_error_text(errno));
  }
  return lock;
}

FileLock::~FileLock() {
  if (handle_ >= 0) ::close(handle_);  // releases the lock
}

Status replace_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::path temporary;
  auto created = create_temporary_beside(path, &temporary);
  // Returns before fail exists: the last name tried may be another's file and must not be
  // unlinked.
  if (!created) return std::move(created).take_error();
  FileDescriptor fd(*created);
  // The message is built by the caller before unlink runs, so unlink cannot disturb the errno it
  // describes.
  auto fail = [&](std::string message) -> Status {
    ::unlink(temporary.c_str());
    return make_error(std::move(message));
  };
  if (auto written = write_all(fd.get(), text); !written) return fail(written.error());
  // On disk before it takes the file's place, so that a crash leaves the old content or the new.
  if (::fsync(fd.get()) != 0) return fail(os_error_text(errno));
  // Closed explicitly before the rename, because a write error may surface only here and the old
  // file must then stay in place.
  if (fd.close() != 0) return fail(os_error_text(errno));
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(os_error_text(errno));
  return ok_status();
}

std::error_code remove_file_beneath(const std::filesystem::path& top, std::string_view relative) {
  const auto code = [](int e) { return std::error_code(e, std::generic_category()); };
  std::vector<std::string> components;
  std::size_t start = 0;
  // The test is <= so that the text after a final "/" is visited as an empty component; the last
  // pass sets start to size + 1 and ends the loop. "a//./b" gives "a" and "b".
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view component = relative.substr(start, end - start);
    if (component == "..") return code(EINVAL);
    if (!component.empty() && component != ".") components.emplace_back(component);
    start = end + 1;
  }
  // Nothing is left to remove in "", "." or "/", and top itself is never the target.
  if (components.empty()) return code(EINVAL);

  // The top folder itself may lie below a link (a repository opened through one): that is the
  // user's choice of folder, so it alone is followed.
  int opened = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return code(errno);
  FileDescriptor dir(opened);
  // Stops one short of the end: the last component is the one to unlink, not a folder to enter.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    int next = -1;
    do {
      next = ::openat(dir.get(), components[i].c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (next < 0 && errno == EINTR);
    if (next < 0) return code(errno);
    // The parent is closed only after the child has been opened relative to it.
    dir.reset(next);
  }
  // unlinkat without AT_REMOVEDIR never removes a folder, and removes a link rather than its target.
  if (::unlinkat(dir.get(), components.back().c_str(), 0) != 0) {
    const int e = errno;
    // Some systems refuse a folder with EPERM instead.
    struct stat info {};
    if (e == EPERM &&
        ::fstatat(dir.get(), components.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(info.st_mode)) {
      return code(EISDIR);
    }
    return code(e);
  }
  return {};
}

Status run_on_own_thread(std::string_view name, std::size_t stack_bytes, void (*body)(void*),
                         void* data) {
  // Lives on this stack frame and is passed by address, which is valid only because the join below
  // waits for the thread to finish.
  struct Start {
    void (*body)(void*);
    void* data;
  } start{body, data};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* s) -> void* {
        auto* st = static_cast<Start*>(s);
        st->body(st->data);
        return nullptr;
      },
      &start);
  pthread_attr_destroy(&attr);
  // pthread functions return their error code instead of setting errno.
  if (rc != 0) return make_error(std::strerror(rc));
  // Linux rejects names longer than 15 bytes plus the NUL rather than shortening them, hence the
  // cut.
  pthread_setname_np(thread, std::string(name).substr(0, 15).c_str());
  pthread_join(thread, nullptr);
  return ok_status();
}

}  // namespace quarvel
