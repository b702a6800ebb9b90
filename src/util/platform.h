// The system calls the program makes itself outside the process layer (the file system, a thread of
// its own), behind one interface with one file per platform as the process layer is
// (platform_posix.cc; a Windows file joins it as that branch grows). Failures carry the system's
// own description (os_error_text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "util/expected.h"

namespace quarvel {

// Creates dir and every missing parent. An existing folder is fine; anything else in the way is the
// failure (a file named like the folder: "File exists (os error 17)").
Status create_dir_all(const std::filesystem::path& dir);

// Whether the system can examine anything at path (a file, a folder, anything else).
bool path_exists(const std::filesystem::path& path);

// What the system tells of a file without opening it: which file it is (its device and its number
// there), its kind, its size and the times its content and its attributes last changed, to the
// nanosecond. Two stamps that differ in anything name another file or a change of it.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;  // the kind and permission bits
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// None when nothing is at path (or it cannot be examined). follow_links false: a symbolic link in
// the last component is described itself.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path, bool follow_links);

// Creates an empty file at path, or empties the file there.
Status create_empty_file(const std::filesystem::path& path);

// Reading a file the program reads itself (not through git): only a regular file, and only up to a
// size bound, so a FIFO, a device or a link to one can neither hang a call nor fill the memory.
struct BoundedRead {
  enum class Outcome {
    ok,           // text holds the whole file
    missing,      // nothing there (or a folder on the way is missing)
    not_regular,  // a FIFO, a device, a socket, a folder; with follow_links off, a link too
    too_large,    // more than max_bytes
    failed,       // text holds the system's description (os_error_text)
  };
  Outcome outcome = Outcome::failed;
  std::string text;
};

// Opens without blocking (a FIFO's open never waits for a writer), checks that what was opened is a
// regular file, and reads at most max_bytes of it. follow_links false: a symbolic link in the last
// component is not followed and reads as not_regular.
BoundedRead read_regular_file(const std::filesystem::path& path, std::size_t max_bytes,
                              bool follow_links);

// A regular file opened for reading in pieces at given offsets (a file of git's that the program reads
// itself). Opened as read_regular_file opens: without blocking, and only a regular file.
class FileReader {
 public:
  // None when nothing readable is there, or it is not a regular file.
  static std::optional<FileReader> open(const std::filesystem::path& path);
  FileReader(FileReader&& other) noexcept : handle_(other.handle_), size_(other.size_) {
    other.handle_ = -1;
  }
  FileReader& operator=(FileReader&&) = delete;
  ~FileReader();
  // The size when it was opened.
  std::uint64_t size() const { return size_; }
  // Reads exactly out.size() bytes from offset; false when the file holds fewer there or the read fails.
  bool read_at(std::uint64_t offset, std::span<unsigned char> out) const;

 private:
  FileReader(int handle, std::uint64_t size) : handle_(handle), size_(size) {}
  int handle_;
  std::uint64_t size_;
};

// An exclusive advisory lock on the file at lock_path (created when missing; a link there is not
// followed), held while the object lives. It belongs to the open file, so two holders in one
// process exclude each other as two processes do.
class FileLock {
 public:
  static Expected<FileLock> take(const std::filesystem::path& lock_path);
  FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int handle) : handle_(handle) {}
  int handle_;
};

// Replaces the file at path with text: written to a new file of its own in the same folder, flushed
// to disk, then renamed over path, so a crash leaves the old content or the new one, and a link at
// path is replaced, not followed. The new file is removed when any step fails.
Status replace_file(const std::filesystem::path& path, std::string_view text);

// Removes the file (or link) at `relative`, a path of "/"-separated components below the folder
// `top`, without following a symbolic link at any step: each folder on the way is opened relative to
// the one before it and refused when it is a link, and the last component is removed relative to
// the last folder opened. So a folder swapped for a link to elsewhere while this runs can never make
// it remove a file outside `top`. Empty and "." components are skipped; ".." is refused (EINVAL).
// Returns no error on success; else the system's code: ELOOP when a folder on the way is a link,
// ENOTDIR when it is no folder, EISDIR when the last component is a folder (never removed), ENOENT.
std::error_code remove_file_beneath(const std::filesystem::path& top, std::string_view relative);

// Flushes the standard streams and ends the process with code at once: no destructor and no exit
// handler runs, and threads still working are not waited for.
[[noreturn]] void exit_now(int code);

// Runs body on a thread of its own with the given stack size and name (the system may keep only
// its first 15 bytes) and waits for it. Fails, without running body, when the thread cannot start.
Status run_on_own_thread(std::string_view name, std::size_t stack_bytes, void (*body)(void*),
                         void* data);

}  // namespace quarvel
