// Repository opening, creation, cloning and identity, and git's availability: bodies and entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command/entry.h"
#include "git/runner.h"
#include "util/expected.h"

namespace quarvel {

void check_git_available_entry(CommandCall call, Runtime& rt);

// The repository the page keeps open.
struct RepoInfo {
  std::string name;  // the last component of path
  // The top folder of the working tree, as the page spelt it (for a clone: destination joined with
  // the folder); a subfolder the page gave is answered with the top folder above it.
  std::string path;
  std::string current_branch;  // from current_branch
};

// user.name and user.email as git resolves them for the repository; none when unset or empty.
struct GitIdentity {
  std::optional<std::string> name;
  std::optional<std::string> email;
};

void write_json(JsonOut& out, const RepoInfo& info);
void write_json(JsonOut& out, const GitIdentity& identity);
std::string serialize_repo_info(const RepoInfo& info);
std::string serialize_git_identity(const GitIdentity& identity);

inline constexpr std::string_view kEnterCloneUrlText = "enter a repository URL to clone.";
inline constexpr std::string_view kCloneNotLoggedInText =
    "you're not logged in to reach this remote.";
inline constexpr std::string_view kCloneUnreachableText =
    "couldn't reach that remote. check your network or VPN connection.";

// The branch of the working tree: the name under refs/heads/ that `symbolic-ref HEAD` gives (which
// also names the unborn branch of a repository without commits; a tag of the same name changes
// nothing), else `rev-parse --abbrev-ref HEAD` ("HEAD" when detached; an empty
// text when git prints nothing, as outside a repository). Both trimmed. The only error is the
// runner's own (git missing, waiting failed, a refused repository path); callers that cannot use an
// error substitute their own value.
Expected<std::string> current_branch(std::string_view repo_path);

// `git config <key>` read in the repository, trimmed; none when unset, empty or when git fails.
std::optional<std::string> config_get(std::string_view repo_path, std::string_view key);

// The folder name shown for a path: its last plain component (trailing separators ignored), or the
// whole text when there is none (a root, a path ending in "..").
std::string repo_folder_name(std::string_view path);

// The folder a clone of url goes into: the URL's last path part (after the last "/" and then the last
// ":"), without trailing slashes and a ".git" ending, trimmed; "repository" when nothing is left.
std::string clone_folder_name(std::string_view trimmed_url);

// The rejection text of a failed clone, from git's error output: the not-logged-in text, the
// couldn't-reach text (a time-out included), or git's text unchanged.
std::string clone_failure_text(std::string_view git_stderr);

inline constexpr std::string_view kNoSuchFolderText = "that folder doesn't exist.";

// Accepts a folder inside a working tree (a subfolder too) and answers its top folder. Errors: the runner's texts (an empty or
// relative path among them), "that folder doesn't exist." for a path that is no folder, "that
// folder isn't a git repository." for a folder with no repository (the one refusal after which
// the folder may be initialised), and what classify_folder says of a bare repository, a folder
// inside a .git folder and a repository git refuses (git/paths.h).
Expected<RepoInfo> open_repo_blocking(std::string_view path);
// `git init` in an existing folder (else "that folder doesn't exist."), then the remote origin
// when remote_url is not blank. Refused with classify_folder's text inside a bare repository, a
// .git folder or a repository git refuses; nothing is written there.
Expected<RepoInfo> init_repo_blocking(std::string_view path,
                                      const std::optional<std::string>& remote_url);
// Clones into destination_dir/<clone_folder_name>; refuses before git runs when that exists. The
// folder is made by this call (so nobody else's is ever taken for it) and removed again, with all
// that git put in it, when the clone fails or is ended at its time-out.
Expected<RepoInfo> clone_repo_blocking(std::string_view url, std::string_view destination_dir,
                                       std::uint64_t timeout_secs = NETWORK_GIT_TIMEOUT_SECS);
// Never fails: every failure reads as none.
GitIdentity check_git_identity_blocking(std::string_view repo_path);
// Writes user.name, then user.email, to the user's global configuration, exactly as given.
Status set_git_identity_blocking(std::string_view repo_path, std::string_view name,
                                 std::string_view email);

void open_repo_entry(CommandCall call, Runtime& rt);
void init_repo_entry(CommandCall call, Runtime& rt);
void clone_repo_entry(CommandCall call, Runtime& rt);
void check_git_identity_entry(CommandCall call, Runtime& rt);
void set_git_identity_entry(CommandCall call, Runtime& rt);

}  // namespace quarvel
