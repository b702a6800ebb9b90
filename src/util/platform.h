// The system calls the program makes itself outside the process layer (the file system, a thread of
// its own), behind one interface with one file per platform as the process layer is
// (platform_posix.cc; a Windows file joins it as that branch grows). Failures carry the system's
// own description (os_error_text).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "util/expected.h"

namespace quarvel {

// Creates dir and every missing parent. An existing folder is fine; anything else in the way is the
// failure (a file named like the folder: "File exists (os error 17)").
Status create_dir_all(const std::filesystem::path& dir);

// Whether the system can examine anything at path (a file, a folder, anything else).
bool path_exists(const std::filesystem::path& path);

// Creates an empty file at path, or empties the file there.
Status create_empty_file(const std::filesystem::path& path);

// The whole content of a file.
Expected<std::string> read_whole_file(const std::filesystem::path& path);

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

// Runs body on a thread of its own with the given stack size and name (the system may keep only
// its first 15 bytes) and waits for it. Fails, without running body, when the thread cannot start.
Status run_on_own_thread(std::string_view name, std::size_t stack_bytes, void (*body)(void*),
                         void* data);

}  // namespace quarvel
