// Reading a file the program reads itself (not through git): only a regular file, and only up to a
// size bound, so a FIFO, a device or a link to one can neither hang a call nor fill the memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace quarvel {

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

}  // namespace quarvel
