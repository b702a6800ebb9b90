#include "undo_history/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "git/paths.h"
#include "git/safety.h"
#include "util/bounded_file.h"
#include "util/os_error.h"
#include "util/text.h"

namespace quarvel {
namespace {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting a failure (a write that the system could only refuse at close).
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    if (n == 0) return make_error("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

// Holds an exclusive advisory lock on the lock file beside the history file while it lives. The lock
// belongs to the open file description, so saves from threads of one process exclude each other as
// saves from two processes do.
class SaveLock {
 public:
  static Expected<SaveLock> take(const std::filesystem::path& file) {
    std::filesystem::path lock_path = file;
    lock_path += ".lock";
    // O_NOFOLLOW: a link placed there must not make the save create a file elsewhere.
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return make_error(os_error_text(errno));
    SaveLock lock(fd);
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) return make_error(os_error_text(errno));
    }
    return lock;
  }
  SaveLock(SaveLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SaveLock& operator=(SaveLock&&) = delete;
  ~SaveLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }

 private:
  explicit SaveLock(int fd) : fd_(fd) {}
  int fd_;
};

// A new, empty file next to `file` under a name of its own; its path is written to *path.
Expected<int> create_temporary_beside(const std::filesystem::path& file,
                                      std::filesystem::path* path) {
  std::random_device seed;
  std::mt19937_64 random(
      (static_cast<std::uint64_t>(seed()) << 32) ^ seed() ^
      static_cast<std::uint64_t>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    *path = file;
    *path += suffix;
    const int fd =
        ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return make_error(os_error_text(errno));
  }
  return make_error(os_error_text(EEXIST));
}

}  // namespace

std::filesystem::path undo_history_file(std::string_view repo_path) {
  return git_folder_of(repo_path) / kUndoHistoryFileName;
}

Expected<std::vector<UndoHistoryEntry>> load_undo_history_blocking(std::string_view repo_path) {
  if (auto checked = check_repo_path(repo_path); !checked) return std::move(checked).take_error();
  const std::filesystem::path file = undo_history_file(repo_path);
  // A FIFO there would hang the call, a link to /dev/zero read until the memory ran out.
  BoundedRead read = read_regular_file(file, kUndoHistoryFileBound, true);
  switch (read.outcome) {
    case BoundedRead::Outcome::ok:
      break;
    case BoundedRead::Outcome::missing:
      return std::vector<UndoHistoryEntry>{};
    case BoundedRead::Outcome::not_regular: {
      // A folder keeps the system's own word for it.
      struct stat info {};
      if (::stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return make_error(os_error_text(EISDIR));
      }
      return make_error(std::string(kUndoHistoryNotAFileText));
    }
    case BoundedRead::Outcome::too_large:
      return make_error(std::string(kUndoHistoryTooLargeText));
    case BoundedRead::Outcome::failed:
      return make_error(std::move(read.text));
  }
  const std::string& text = read.text;
  if (!is_valid_utf8(text)) return make_error("stream did not contain valid UTF-8");
  if (trim(text).empty()) return std::vector<UndoHistoryEntry>{};
  return read_history_text(text);
}

Status save_undo_history_blocking(std::string_view repo_path,
                                  const std::vector<UndoHistoryEntry>& entries) {
  if (auto checked = check_repo_path(repo_path); !checked) return std::move(checked).take_error();
  // Checked before anything is written: a file that load would refuse is never saved.
  if (auto nested = check_undo_history_nesting(entries); !nested) return nested;
  const std::string text = history_file_text(entries);
  if (text.size() > kUndoHistoryFileBound) return make_error(std::string(kUndoHistoryTooLargeText));
  const std::filesystem::path file = undo_history_file(repo_path);

  auto lock = SaveLock::take(file);
  if (!lock) return std::move(lock).take_error();

  std::filesystem::path temporary;
  auto created = create_temporary_beside(file, &temporary);
  if (!created) return std::move(created).take_error();
  FileDescriptor fd(*created);
  auto fail = [&](std::string message) -> Status {
    ::unlink(temporary.c_str());
    return make_error(std::move(message));
  };
  if (auto written = write_all(fd.get(), text); !written) return fail(written.error());
  // On disk before it takes the file's place, so that a crash leaves the old list or the new one.
  if (::fsync(fd.get()) != 0) return fail(os_error_text(errno));
  if (fd.close() != 0) return fail(os_error_text(errno));
  if (::rename(temporary.c_str(), file.c_str()) != 0) return fail(os_error_text(errno));
  return ok_status();
}

void load_undo_history_entry(CommandCall call, Runtime& rt) {
  ArgReader args(call);
  auto repo_path = args.text("repoPath");
  if (!args.ok()) return reject_arguments(call, args);
  run_body(std::move(call), rt, [repo_path = std::move(*repo_path)] {
    return load_undo_history_blocking(repo_path);
  });
}

void save_undo_history_entry(CommandCall call, Runtime& rt) {
  ArgReader args(call);
  auto repo_path = args.text("repoPath");
  auto entries = args.custom<std::vector<UndoHistoryEntry>>("entries", entries_from_json);
  if (!args.ok()) return reject_arguments(call, args);
  run_body(std::move(call), rt,
           [repo_path = std::move(*repo_path), entries = std::move(*entries)] {
             return save_undo_history_blocking(repo_path, entries);
           });
}

}  // namespace quarvel
