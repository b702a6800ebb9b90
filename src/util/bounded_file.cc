/*
 * Reads a whole regular file into memory under a size limit and sorts each failure into an
 * outcome. The descriptor is opened first and then examined with fstat, so the checks apply to the
 * very file that is read, even if the path is renamed meanwhile. The size is tested before the
 * read and again during it.
 */
#include "util/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/os_error.h"

namespace quarvel {

BoundedRead read_regular_file(const std::filesystem::path& path, std::size_t max_bytes,
                              bool follow_links) {
  using Outcome = BoundedRead::Outcome;
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow_links ? 0 : O_NOFOLLOW);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) return {Outcome::missing, {}};
    if (e == ELOOP || e == ENXIO) return {Outcome::not_regular, {}};  // a link; a socket
    return {Outcome::failed, os_error_text(e)};
  }
  // Closes the descriptor on each return below, early failures included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {Outcome::failed, os_error_text(errno)};
  if (!S_ISREG(info.st_mode)) return {Outcome::not_regular, {}};
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
    return {Outcome::too_large, {}};
  }
  // A regular file reads without blocking; the flag only mattered for the open.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string text;
  // Reserving comes after the size check, so a huge st_size is turned away before it can cause a
  // huge allocation.
  text.reserve(static_cast<std::size_t>(info.st_size));
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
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

}  // namespace quarvel
