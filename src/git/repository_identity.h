// Which repository a path reaches now. A folder moved aside and another repository cloned in its place,
// a symbolic link repointed, a worktree's ".git" link rewritten: git then finds another repository at
// the same path, which no watch of the old one's folders can see. What is kept about a repository
// between calls is kept with this identity, and holds only while the path still gives the same.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quarvel {

// A text compared only for equality: the folder the path resolves to, and, from there up to the root,
// what each ".git" is (none, a folder or a file, with the system's number of it, and a file's content:
// the link's target), then the system's number of each of `git_folders` (the git folder and the common
// folder git named, when known). Reads only the file system, never git.
std::string repository_identity(std::string_view repo_path,
                                std::span<const std::string> git_folders = {});

}  // namespace quarvel
