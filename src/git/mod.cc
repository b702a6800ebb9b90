#include "git/mod.h"

#include <filesystem>
#include <future>
#include <optional>
#include <system_error>
#include <vector>

#include "git/commands/entry_shapes.h"
#include "git/commands/results.h"
#include "git/paths.h"
#include "git/safety.h"
#include "util/text.h"

namespace quarvel {
namespace fs = std::filesystem;

void check_git_available_entry(CommandCall call, Runtime& rt) {
  // Takes no argument: whatever the page sent is not read.
  run_body(std::move(call), rt, [] { return check_git_available_blocking(); });
}

void write_json(JsonOut& out, const RepoInfo& info) {
  out.begin_object()
      .member("name", info.name)
      .member("path", info.path)
      .member("current_branch", info.current_branch)
      .end_object();
}

void write_json(JsonOut& out, const GitIdentity& identity) {
  out.begin_object().key("name").opt_str(identity.name);
  out.key("email").opt_str(identity.email).end_object();
}

std::string serialize_repo_info(const RepoInfo& info) { return answer_json(info); }
std::string serialize_git_identity(const GitIdentity& identity) { return answer_json(identity); }

Expected<std::string> current_branch(std::string_view repo_path) {
  // Not "--short": git shortens to a name that is unambiguous among all refs, so a tag "main" made
  // the branch "heads/main", which checkout then takes for a commit to detach at.
  auto symbolic = run_git(repo_path, {"symbolic-ref", "HEAD"});
  if (!symbolic) return std::move(symbolic).take_error();
  if (symbolic->success) {
    std::string_view ref = trim(symbolic->std_out);
    if (ref.starts_with("refs/heads/")) ref.remove_prefix(11);
    return std::string(ref);
  }
  // Detached (or no repository at all): this run prints "HEAD", or nothing, whatever its exit status.
  auto abbrev = run_git(repo_path, {"rev-parse", "--abbrev-ref", "HEAD"});
  if (!abbrev) return std::move(abbrev).take_error();
  return std::string(trim(abbrev->std_out));
}

std::optional<std::string> config_get(std::string_view repo_path, std::string_view key) {
  auto out = run_git(repo_path, {"config", std::string(key)});
  if (!out || !out->success) return std::nullopt;
  std::string value(trim(out->std_out));
  if (value.empty()) return std::nullopt;
  return value;
}

std::string repo_folder_name(std::string_view path) {
#ifdef _WIN32
  constexpr std::string_view kSeparators = "/\\";
#else
  constexpr std::string_view kSeparators = "/";
#endif
  std::string_view last;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of(kSeparators, start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") last = component;
    start = end + 1;
  }
  bool plain = !last.empty() && last != "..";
#ifdef _WIN32
  if (last.size() == 2 && last[1] == ':') plain = false;  // a drive, not a folder
#endif
  return decode_utf8_lossy(plain ? last : path);
}

std::string clone_folder_name(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  if (auto slash = url.rfind('/'); slash != std::string_view::npos) url.remove_prefix(slash + 1);
  if (auto colon = url.rfind(':'); colon != std::string_view::npos) url.remove_prefix(colon + 1);
  if (url.ends_with(".git")) url.remove_suffix(4);
  url = trim(url);
  return url.empty() ? std::string("repository") : std::string(url);
}

std::string clone_failure_text(std::string_view git_stderr) {
  if (is_auth_error(git_stderr)) return std::string(kCloneNotLoggedInText);
  if (is_network_error(git_stderr)) return std::string(kCloneUnreachableText);
  return std::string(git_stderr);
}

namespace {

bool is_folder(std::string_view path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(std::string(path)), error);
}

// The top folder of the working tree that holds path. Each call works on the whole working tree
// wherever in it the page points, so the repository is named, and its console run, from there.
// Spelt from the page's own path where that reaches it (written plainly, "src/.." and "./" gone,
// then one component dropped for each "../" git counts up), so a folder opened through a symbolic
// link keeps the name it was opened by; git's top level, where links resolve, when that names
// another folder (a link below the top, a "link/.." that leaves the link's own folder).
Expected<std::string> opened_top_level(std::string_view path) {
  // "/work/repo\n../../\n": the top level, then the way up to it (an empty line at the top).
  auto out = must_succeed(run_git(path, {"rev-parse", "--show-toplevel", "--show-cdup"}));
  if (!out) return std::move(out).take_error();
  const std::vector<std::string_view> lines = split_lines(out->std_out);
  const std::string_view up = lines.size() >= 2 ? trim(lines[1]) : std::string_view{};
  // The line is the folder's name to its last byte: a name may end (or start) with a space.
  const std::string top = decode_utf8_lossy(lines.empty() ? std::string_view{} : lines[0]);
  fs::path spelt = fs::path(std::string(path)).lexically_normal();
  if (!spelt.has_filename()) spelt = spelt.parent_path();  // "/work/repo/src/"
  for (std::size_t at = up.find(".."); at != std::string_view::npos; at = up.find("..", at + 2)) {
    spelt = spelt.parent_path();
  }
  std::error_code ec;
  if (fs::equivalent(spelt, fs::path(top), ec)) return spelt.string();
  return top;
}

}  // namespace

Expected<RepoInfo> open_repo_blocking(std::string_view path) {
  // The branch is read beside the check, so opening waits for one git run instead of two; what it
  // read is dropped when the folder holds no working tree. When no thread can be started it is read
  // after the check.
  std::optional<std::future<Expected<std::string>>> branch_query;
  try {
    branch_query =
        std::async(std::launch::async, [repo = std::string(path)] { return current_branch(repo); });
  } catch (const std::system_error&) {
  }
  auto folder = classify_folder(path);
  if (!folder) return std::move(folder).take_error();
  if (folder->kind != FolderKind::work_tree) {
    // A folder that is not there can be neither opened nor initialised: say so, rather than offer
    // to initialise it.
    if (!is_folder(path)) return make_error(std::string(kNoSuchFolderText));
    return make_error(std::move(folder->text));
  }
  auto top = opened_top_level(path);
  auto branch = branch_query ? branch_query->get() : current_branch(path);
  if (!top) return std::move(top).take_error();
  if (!branch) return std::move(branch).take_error();
  return RepoInfo{repo_folder_name(*top), std::move(top).value(), std::move(branch).value()};
}

Expected<RepoInfo> init_repo_blocking(std::string_view path,
                                      const std::optional<std::string>& remote_url) {
  const std::string url = remote_url ? std::string(trim(*remote_url)) : std::string();
  // Checked before anything runs: a refused URL leaves no new repository behind.
  if (auto checked = refuse_option_like(url, "a remote URL"); !checked) {
    return std::move(checked).take_error();
  }
  if (!path.empty() && !is_folder(path)) return make_error(std::string(kNoSuchFolderText));
  // Never inside a repository's own files: a new repository in a bare one or in a .git folder would
  // take every later clone and push, and show the real repository's files as untracked ones. Nor
  // over a repository git refuses: its reason is the answer.
  auto folder = classify_folder(path);
  if (!folder) return std::move(folder).take_error();
  if (folder->kind != FolderKind::none && folder->kind != FolderKind::work_tree) {
    return make_error(std::move(folder->text));
  }
  auto init = must_succeed(run_git(path, {"init"}));
  if (!init) return std::move(init).take_error();
  if (!url.empty()) {
    auto added = must_succeed(run_git(path, {"remote", "add", "origin", url}));
    if (!added) return std::move(added).take_error();
  }
  return open_repo_blocking(path);
}

Expected<RepoInfo> clone_repo_blocking(std::string_view url, std::string_view destination_dir,
                                       std::uint64_t timeout_secs) {
  const std::string trimmed(trim(url));
  if (trimmed.empty()) return make_error(std::string(kEnterCloneUrlText));
  if (auto checked = check_repo_path(destination_dir); !checked) {
    return std::move(checked).take_error();
  }
  const std::string folder = clone_folder_name(trimmed);
  const fs::path destination = fs::path(std::string(destination_dir)) / fs::path(folder);
  std::error_code ec;
  const auto status = fs::symlink_status(destination, ec);
  const std::string taken = "\"" + folder +
                            "\" already exists in that folder. choose a different destination or "
                            "remove it first.";
  if (!ec && status.type() != fs::file_type::not_found) return make_error(taken);
  // Made here, atomically: if the folder appeared meanwhile, it is someone else's and stays. git
  // clones into an empty folder as into a new one; what a failed or killed clone leaves inside it
  // (a time-out ends git before it can clean up) goes with the folder.
  if (!fs::create_directory(destination, ec)) {
    if (ec) return make_error("couldn't create \"" + folder + "\": " + ec.message());
    return make_error(taken);
  }
  const auto remove_made_folder = [&destination] {
    std::error_code ignored;
    fs::remove_all(destination, ignored);
  };
  auto cloned =
      run_git(destination_dir, {"clone", "--", trimmed, folder}, std::nullopt, timeout_secs);
  if (!cloned) {
    remove_made_folder();
    return std::move(cloned).take_error();
  }
  if (!cloned->success) {
    // The half-made folder goes, and git's reason is put in plain words.
    remove_made_folder();
    return make_error(clone_failure_text(failure_text(*cloned)));
  }
  return open_repo_blocking(decode_utf8_lossy(destination.string()));
}

GitIdentity check_git_identity_blocking(std::string_view repo_path) {
  return GitIdentity{config_get(repo_path, "user.name"), config_get(repo_path, "user.email")};
}

Status set_git_identity_blocking(std::string_view repo_path, std::string_view name,
                                 std::string_view email) {
  for (const auto& [key, value] : {std::pair{"user.name", name}, std::pair{"user.email", email}}) {
    auto out = must_succeed(run_git(repo_path, {"config", "--global", key, std::string(value)}));
    if (!out) return std::move(out).take_error();
  }
  return ok_status();
}

void open_repo_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"path"}, &open_repo_blocking);
}

void init_repo_entry(CommandCall call, Runtime& rt) {
  constexpr ArgRow kRow{TextArg{"path"}, OptionalTextArg{"remoteUrl"}};
  row_entry(std::move(call), rt, kRow, &init_repo_blocking);
}

void clone_repo_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"url", "destinationDir"},
                  [](const std::string& url, const std::string& destination_dir) {
                    return clone_repo_blocking(url, destination_dir);
                  });
}

void check_git_identity_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath"}, &check_git_identity_blocking);
}

void set_git_identity_entry(CommandCall call, Runtime& rt) {
  text_args_entry(std::move(call), rt, {"repoPath", "name", "email"}, &set_git_identity_blocking);
}

}  // namespace quarvel
