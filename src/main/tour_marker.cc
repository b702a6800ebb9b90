#include "main/tour_marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/os_error.h"

namespace quarvel {
namespace {

// Creates dir and every missing parent; an existing folder is fine, anything else in the way is the
// failure (a file named like the folder: "File exists (os error 17)").
Status create_dir_all(const std::filesystem::path& dir) {
  if (dir.empty()) return ok_status();
  if (::mkdir(dir.c_str(), 0777) == 0) return ok_status();
  int err = errno;
  if (err == ENOENT && dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto made = create_dir_all(dir.parent_path()); !made) return made;
    if (::mkdir(dir.c_str(), 0777) == 0) return ok_status();
    err = errno;
  }
  struct stat info {};
  if (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return ok_status();
  return make_error(os_error_text(err));
}

}  // namespace

Expected<std::filesystem::path> tour_marker_path(const AppHandle& app) {
  auto dir = app.app_data_dir();
  if (!dir) return make_error("unknown path");
  if (auto made = create_dir_all(*dir); !made) return std::move(made).take_error();
  return *dir / kTourMarkerName;
}

Expected<bool> check_tour_offered(const AppHandle& app) {
  auto path = tour_marker_path(app);
  if (!path) return std::move(path).take_error();
  // Anything there counts, a folder included; a marker that cannot be examined counts as absent.
  struct stat info {};
  return ::stat(path->c_str(), &info) == 0;
}

Status mark_tour_offered(const AppHandle& app) {
  auto path = tour_marker_path(app);
  if (!path) return std::move(path).take_error();
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return make_error(os_error_text(errno));
  if (::close(fd) != 0) return make_error(os_error_text(errno));
  return ok_status();
}

}  // namespace quarvel
