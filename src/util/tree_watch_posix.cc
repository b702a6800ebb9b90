#include "util/tree_watch.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "util/os_error.h"

namespace quarvel {

#if defined(__linux__)

namespace {

constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR | IN_DONT_FOLLOW;

struct Walk {
  int handle;
  std::size_t max_folders;
  std::size_t folders = 0;
};

// Watches dir, then lists it and walks into its folders. The watch comes first: an entry made after it is
// reported, one made before it is listed.
Status watch_folder(Walk& walk, const std::string& dir, const TreeWatch::Tree& tree, bool top) {
  if (++walk.folders > walk.max_folders) return make_error("too many folders to watch");
  if (inotify_add_watch(walk.handle, dir.c_str(), kEvents) < 0) {
    const int err = errno;
    // Gone between being listed and being watched: its removal was seen by its parent's watch.
    if (!top && (err == ENOENT || err == ENOTDIR)) return ok_status();
    return make_error(os_error_text(err));
  }
  if (top && !tree.subfolders) return ok_status();
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) {
    const int err = errno;
    if (!top && (err == ENOENT || err == ENOTDIR)) return ok_status();
    return make_error(os_error_text(err));
  }
  Status result = ok_status();
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (name == ".git" && !top) {
      result = make_error("another repository inside the tree");
      break;
    }
    if (name == ".git") continue;  // the repository's own folder is a tree of its own when wanted
    bool folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      std::error_code ec;
      folder = std::filesystem::symlink_status(dir + "/" + name, ec).type() ==
               std::filesystem::file_type::directory;
    }
    if (!folder) continue;
    if (std::find(tree.skipped.begin(), tree.skipped.end(), name) != tree.skipped.end()) continue;
    result = watch_folder(walk, dir + "/" + name, tree, false);
    if (!result) break;
  }
  closedir(listing);
  return result;
}

}  // namespace

Expected<TreeWatch> TreeWatch::start(const std::vector<Tree>& trees, std::size_t max_folders) {
  const int handle = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (handle < 0) return make_error(os_error_text(errno));
  TreeWatch watch(handle);
  Walk walk{handle, max_folders};
  for (const Tree& tree : trees) {
    auto watched = watch_folder(walk, tree.root.string(), tree, true);
    if (!watched) return std::move(watched).take_error();
  }
  return watch;
}

TreeWatch::~TreeWatch() {
  if (handle_ < 0) return;
  // Closing the descriptor waits until the system has retired every watch of it, which takes
  // milliseconds, tens of them on a busy machine: whoever is done with the watch does not wait for
  // that, a thread of its own closes it.
  try {
    std::thread([handle = handle_] { close(handle); }).detach();
  } catch (const std::system_error&) {
    close(handle_);
  }
}

bool TreeWatch::changed() {
  if (changed_ || handle_ < 0) return true;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(handle_, buffer, sizeof buffer);
    if (got > 0) {
      // Any event at all (an overflow of the queue too) means something changed.
      changed_ = true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // EAGAIN: nothing (more) waiting. Any other failure cannot say nothing changed.
    if (got < 0 && errno != EAGAIN) changed_ = true;
    break;
  }
  return changed_;
}

#else

Expected<TreeWatch> TreeWatch::start(const std::vector<Tree>&, std::size_t) {
  return make_error("no folder watch on this system");
}

TreeWatch::~TreeWatch() = default;

bool TreeWatch::changed() { return true; }

#endif

}  // namespace quarvel
