// Whether anything changed in a few folder trees since a point in time, told by the system (Linux inotify)
// instead of by looking at every file again. One file per platform (tree_watch_posix.cc); where the system
// offers no such watch, starting one fails and the caller looks for itself.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "util/expected.h"

namespace quarvel {

class TreeWatch {
 public:
  struct Tree {
    std::filesystem::path root;
    // Names of folders not watched, at any depth below root (the folder root itself always is).
    std::vector<std::string> skipped;
    // False: the folder root alone, none below it (a folder made or removed in it is still a change
    // of it).
    bool subfolders = true;
  };

  // Watches every folder of each tree (a change of a file inside one, its creation, removal, renaming, a
  // change of its content or its attributes), each folder before its entries are listed, so nothing made
  // while the watch starts goes unseen. Fails when the system has no such watch, when the trees hold more
  // than max_folders folders or the system's limit is reached, or when a tree holds another repository (a
  // folder or file named ".git" below its root), whose changes a watch of folders cannot follow.
  static Expected<TreeWatch> start(const std::vector<Tree>& trees, std::size_t max_folders);

  TreeWatch(TreeWatch&& other) noexcept : handle_(other.handle_), changed_(other.changed_) {
    other.handle_ = -1;
  }
  TreeWatch& operator=(TreeWatch&&) = delete;
  ~TreeWatch();

  // True once anything changed since the watch started (or the system dropped events); stays true.
  bool changed();

 private:
  explicit TreeWatch(int handle) : handle_(handle) {}
  int handle_;
  bool changed_ = false;
};

}  // namespace quarvel
