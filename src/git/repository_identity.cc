#include "git/repository_identity.h"

#include <filesystem>
#include <system_error>

#include "util/platform.h"

namespace quarvel {
namespace {

// A ".git" file is a few hundred bytes ("gitdir: <path>"); one larger is not a link git follows.
constexpr std::size_t kMaxLinkFileBytes = 64 * 1024;

void add_stamp(std::string& out, const std::optional<FileStamp>& stamp) {
  if (!stamp) {
    out += "-";
    return;
  }
  out += std::to_string(stamp->device) + ":" + std::to_string(stamp->inode) + ":" +
         std::to_string(stamp->mode);
}

}  // namespace

std::string repository_identity(std::string_view repo_path,
                                std::span<const std::string> git_folders) {
  namespace fs = std::filesystem;
  std::string identity;
  std::error_code ec;
  // The folder the path resolves to now, links followed: a link repointed resolves elsewhere.
  fs::path folder = fs::weakly_canonical(fs::path(std::string(repo_path)), ec);
  if (ec) folder = fs::absolute(fs::path(std::string(repo_path)), ec).lexically_normal();
  identity += folder.string();
  identity += '\n';
  for (int depth = 0; depth < 256; ++depth) {
    const fs::path dot_git = folder / ".git";
    const auto stamp = file_stamp(dot_git, false);
    add_stamp(identity, stamp);
    if (stamp && fs::symlink_status(dot_git, ec).type() == fs::file_type::regular) {
      // A worktree's or a submodule's link: where it points is which repository git finds.
      const BoundedRead link = read_regular_file(dot_git, kMaxLinkFileBytes, false);
      identity += " " + std::to_string(static_cast<int>(link.outcome)) + " " + link.text;
    }
    identity += '\n';
    if (!folder.has_relative_path()) break;
    folder = folder.parent_path();
  }
  for (const std::string& git_folder : git_folders) {
    add_stamp(identity, file_stamp(fs::path(git_folder), true));
    identity += '\n';
  }
  return identity;
}

}  // namespace quarvel
