#include "git/log_filing.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <system_error>
#include <unordered_set>

#include "git/repository_identity.h"
#include "git/runner.h"
#include "util/platform.h"
#include "util/text.h"

namespace quarvel {

using namespace kept_history;

namespace {

// Every ref the walk starts from (the remote-tracking ones are the remote tips too) or that can give
// a commit other parents, one "<object> <refname>" line each. (Asking for the objects' types too
// would have git open the object store on every call: a tenth of a second at a million commits.)
const Args kRefArgs = {"for-each-ref", "--format=%(objectname) %(refname)",
                       "refs/heads",   "refs/tags",
                       "refs/remotes", "refs/replace"};
// The files that change how git walks the same refs: the commit-graph (its order is the same with or
// without one, but nothing is taken on trust there), the shallow boundary and the grafts.
// HEAD comes first (its commit and the branch it names, or HEAD when detached): the decorations the
// log prints depend on it, and a detached HEAD is a start of the walk. Last come the folders the
// filing is read from, as absolute paths: the git folder (HEAD), the common folder (the refs,
// packed-refs and shallow), the commit-graph files' folder and the grafts' folder.
const Args kWalkFileArgs = {"rev-parse",
                            "HEAD",
                            "--symbolic-full-name",
                            "HEAD",
                            "--git-path",
                            "objects/info/commit-graph",
                            "--git-path",
                            "objects/info/commit-graphs/commit-graph-chain",
                            "--git-path",
                            "shallow",
                            "--git-path",
                            "info/grafts",
                            "--path-format=absolute",
                            "--git-dir",
                            "--git-common-dir",
                            "--git-path",
                            "objects/info",
                            "--git-path",
                            "info"};
// The lines rev-parse answers kWalkFileArgs with: HEAD's two, the walk files' four, the folders'.
constexpr std::size_t kHeadLines = 2;
constexpr std::size_t kWalkFileLines = 4;
// The settings that change git's answer for the graph, wherever they are set:
//   file:/home/ada/.gitconfig<TAB>log.decorate full
const Args kSettingsArgs = {"config", "--show-origin", "--get-regexp",
                            "^(core\\.usereplacerefs|log\\.(decorate|excludedecoration|"
                            "initialdecorationset)|i18n\\.logoutputencoding)$"};
constexpr std::string_view kReplaceSetting = "core.usereplacerefs";
constexpr std::string_view kBrokenRefWarning = "warning: ignoring broken ref ";

// Size and modification time of each file rev-parse named (relative names are inside repo_path).
std::string walk_file_stamps(std::string_view repo_path, std::span<const std::string_view> listed) {
  namespace fs = std::filesystem;
  std::string stamps;
  for (std::string_view line : listed) {
    fs::path file = fs::path(std::string(line));
    if (file.is_relative()) file = fs::path(std::string(repo_path)) / file;
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) {
      stamps += "-\n";
      continue;
    }
    const auto written = fs::last_write_time(file, ec);
    stamps += std::to_string(size) + " " +
              std::to_string(ec ? 0 : written.time_since_epoch().count()) + "\n";
  }
  return stamps;
}

// A ".git" link or a worktree's "commondir": one line naming a folder, relative to `base` or absolute;
// its real path (links resolved, as git names folders with --path-format=absolute).
std::optional<std::filesystem::path> linked_folder(const std::filesystem::path& file,
                                                   std::string_view prefix,
                                                   const std::filesystem::path& base) {
  namespace fs = std::filesystem;
  constexpr std::size_t kMaxLinkBytes = 64 * 1024;
  const BoundedRead link = read_regular_file(file, kMaxLinkBytes, false);
  if (link.outcome != BoundedRead::Outcome::ok) return std::nullopt;
  std::string_view text = link.text;
  if (!text.starts_with(prefix)) return std::nullopt;
  text.remove_prefix(prefix.size());
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.empty() || text.find('\n') != std::string_view::npos) return std::nullopt;
  std::error_code ec;
  fs::path folder = fs::canonical(base / fs::path(std::string(text)), ec);
  if (ec || fs::symlink_status(folder, ec).type() != fs::file_type::directory) return std::nullopt;
  return folder;
}

// The "<key> <value>" part of each settings line whose key is (or, with `other`, is not) `key`.
std::string settings_of(std::string_view settings, std::string_view key, bool other) {
  std::string picked;
  for (std::string_view line : split_lines(settings)) {
    const std::size_t tab = line.find('\t');
    const std::string_view setting = tab == std::string_view::npos ? line : line.substr(tab + 1);
    const std::string_view name = setting.substr(0, setting.find(' '));
    if ((name == key) == other) continue;
    picked += setting;
    picked += '\n';
  }
  return picked;
}

// The config files git reads: the repository's own (the common folder's and the worktree's), the
// user's two and the system's, and every file a setting came from (an included one too).
std::string config_files_stamp(std::string_view repo_path, const HistoryFiling& filing) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  if (filing.folders.size() >= 2) {
    files.push_back(fs::path(filing.folders[1]) / "config");
    files.push_back(fs::path(filing.folders[0]) / "config.worktree");
  }
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0') {
    files.push_back(fs::path(xdg) / "git" / "config");
  } else if (home != nullptr && *home != '\0') {
    files.push_back(fs::path(home) / ".config" / "git" / "config");
  }
  if (home != nullptr && *home != '\0') files.push_back(fs::path(home) / ".gitconfig");
  files.emplace_back("/etc/gitconfig");
  for (std::string_view line : split_lines(filing.settings)) {
    const std::string_view origin = line.substr(0, line.find('\t'));
    if (!origin.starts_with("file:") || origin.size() == 5 || origin[5] == '"') continue;
    fs::path file(std::string(origin.substr(5)));
    if (file.is_relative()) file = fs::path(std::string(repo_path)) / file;
    files.push_back(std::move(file));
  }
  std::string stamp;
  for (const fs::path& file : files) {
    const auto found = file_stamp(file, true);
    stamp += file.string();
    if (found) {
      stamp += " " + std::to_string(found->device) + ":" + std::to_string(found->inode) + " " +
               std::to_string(found->size) + " " + std::to_string(found->modified_ns) + " " +
               std::to_string(found->changed_ns);
    }
    stamp += '\n';
  }
  return stamp;
}

// The identity of the repository at the path with the git and common folders of `filing`.
std::string identity_of(std::string_view repo_path, const HistoryFiling& filing) {
  const std::size_t named = std::min<std::size_t>(filing.folders.size(), 2);
  return repository_identity(repo_path, std::span(filing.folders).first(named));
}

}  // namespace

namespace kept_history {

std::vector<RefLine> ref_lines(std::string_view refs) {
  std::vector<RefLine> lines;
  for (auto line : split_lines(refs)) {
    std::string_view parts[5];
    std::size_t n = 0;
    for (; n < 5; ++n) {
      const std::size_t space = line.find(' ');
      parts[n] = line.substr(0, space);
      if (space == std::string_view::npos) {
        line = {};
        ++n;
        break;
      }
      line.remove_prefix(space + 1);
    }
    if (n < 2 || parts[1].empty()) continue;
    lines.push_back({parts[0], parts[1], parts[2], parts[3], parts[4]});
  }
  return lines;
}

std::vector<RefLine> walk_start_refs(std::string_view refs) {
  const std::vector<RefLine> all = ref_lines(refs);
  std::vector<RefLine> starts;
  for (std::string_view prefix : {kHeadsPrefix, kTagsPrefix, kRemoteRefPrefix}) {
    for (const RefLine& ref : all) {
      if (ref.name.starts_with(prefix)) starts.push_back(ref);
    }
  }
  for (const RefLine& ref : all) {
    if (ref.name == kHeadName) starts.push_back(ref);
  }
  return starts;
}

std::vector<std::string_view> remote_tips_of(std::string_view refs) {
  std::vector<std::string_view> tips;
  for (const RefLine& ref : ref_lines(refs)) {
    if (ref.name.starts_with(kRemoteRefPrefix)) tips.push_back(ref.object);
  }
  return tips;
}

std::string walk_basis(const HistoryFiling& filing) {
  std::string basis = filing.stamps.value_or("-\n");
  basis += settings_of(filing.settings, kReplaceSetting, false);
  for (const RefLine& ref : ref_lines(filing.refs)) {
    if (!ref.name.starts_with(kReplaceRefPrefix)) continue;
    basis += ref.object;
    basis += ' ';
    basis += ref.name;
    basis += '\n';
  }
  return basis;
}

bool chooses_decorations(std::string_view settings) {
  const std::string printing = settings_of(settings, kReplaceSetting, true);
  return printing.find("decoration") != std::string::npos;
}

bool is_hex_hash(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

}  // namespace kept_history

FilingChange compare_filing(const HistoryFiling& kept, const HistoryFiling& now) {
  FilingChange change;
  change.repository = kept.repository != now.repository;
  change.parents = walk_basis(kept) != walk_basis(now);
  change.printing = settings_of(kept.settings, kReplaceSetting, true) !=
                    settings_of(now.settings, kReplaceSetting, true);
  change.refs = kept.refs != now.refs;
  change.head = kept.head != now.head;
  return change;
}

Expected<HistoryFiling> read_filing(std::string_view repo_path, const OnRefsListed& on_refs) {
  const std::string repo(repo_path);
  // Which repository git is about to read, taken before it reads: one put at the path while git
  // reads is then told by the next call's identity.
  const std::string before = repository_identity(repo_path);
  std::optional<std::future<Expected<GitOutput>>> refs_run, settings_run;
  try {
    refs_run = std::async(std::launch::async, [repo] { return run_git(repo, kRefArgs); });
    settings_run = std::async(std::launch::async, [repo] { return run_git(repo, kSettingsArgs); });
  } catch (const std::system_error&) {
  }
  // The walk files and the folders as the bytes git gave (a folder's name need not be UTF-8);
  // HEAD's lines decoded as the refs are, which they are compared with.
  auto listed = run_git_bytes(repo_path, kWalkFileArgs);
  HistoryFiling filing;
  bool usable = false;
  if (listed && listed->success) {
    const std::vector<std::string_view> lines = split_lines(listed->std_out);
    if (lines.size() == kHeadLines + kWalkFileLines + kFilingFolders) {
      usable = true;
      for (std::size_t i = 0; i < kHeadLines; ++i) {
        filing.head += decode_utf8_lossy(lines[i]);
        filing.head += '\n';
      }
      filing.stamps =
          walk_file_stamps(repo_path, std::span(lines).subspan(kHeadLines, kWalkFileLines));
      for (std::size_t i = kHeadLines + kWalkFileLines; i < lines.size(); ++i) {
        filing.folders.emplace_back(lines[i]);
      }
    }
  }
  auto refs = must_succeed(refs_run ? refs_run->get() : run_git(repo_path, kRefArgs));
  if (refs && usable && on_refs) on_refs(*filing.stamps, filing.folders, refs->std_out);
  auto settings = settings_run ? settings_run->get() : run_git(repo_path, kSettingsArgs);
  if (!refs) return std::move(refs).take_error();
  filing.refs = std::move(refs->std_out);
  for (std::string_view line : split_lines(refs->std_err)) {
    if (line.starts_with(kBrokenRefWarning)) {
      filing.broken.emplace_back(line.substr(kBrokenRefWarning.size()));
    }
  }
  // HEAD starts the walk too; on a branch (or a tag, or a remote-tracking branch) it adds nothing.
  const std::vector<std::string_view> head = split_lines(filing.head);
  if (head.size() == kHeadLines && is_hex_hash(head[0])) {
    const auto refs_named = ref_lines(filing.refs);
    const bool listed_ref =
        std::any_of(refs_named.begin(), refs_named.end(), [&](const RefLine& r) {
          return r.name == head[1] && !r.name.starts_with(kReplaceRefPrefix);
        });
    if (!listed_ref) {
      filing.refs += std::string(head[0]) + " " + std::string(kHeadName) + "\n";
    }
  }
  // git config answers 1 when no key matches; what it cannot read leaves nothing kept.
  if (settings && settings->success) {
    filing.settings = std::move(settings->std_out);
  } else if (!(settings && settings->exit_code == 1 && settings->std_out.empty())) {
    usable = false;
  }
  filing.repository = identity_of(repo_path, filing);
  filing.config_stamp = config_files_stamp(repo_path, filing);
  if (!usable || repository_identity(repo_path) != before) filing.stamps.reset();
  return filing;
}

std::optional<std::vector<std::string>> folders_on_disk(std::string_view repo_path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path folder = fs::canonical(fs::path(std::string(repo_path)), ec);
  if (ec) return std::nullopt;
  std::optional<fs::path> git_dir;
  for (int depth = 0; depth < 256 && !git_dir; ++depth) {
    const fs::path dot_git = folder / ".git";
    const fs::file_type type = fs::symlink_status(dot_git, ec).type();
    if (type == fs::file_type::directory) {
      git_dir = dot_git;
    } else if (type == fs::file_type::regular) {
      git_dir = linked_folder(dot_git, "gitdir: ", folder);
      if (!git_dir) return std::nullopt;
    } else if (type != fs::file_type::not_found || !folder.has_relative_path()) {
      return std::nullopt;
    } else {
      folder = folder.parent_path();
    }
  }
  if (!git_dir) return std::nullopt;
  fs::path common = *git_dir;
  const fs::path commondir = *git_dir / "commondir";
  if (fs::symlink_status(commondir, ec).type() != fs::file_type::not_found) {
    auto linked = linked_folder(commondir, "", *git_dir);
    if (!linked) return std::nullopt;
    common = std::move(*linked);
  }
  return std::vector<std::string>{git_dir->string(), common.string(),
                                  (common / "objects" / "info").string(),
                                  (common / "info").string()};
}

std::string walk_file_stamps_in(const std::vector<std::string>& folders) {
  if (folders.size() != kFilingFolders) return {};
  // Where rev-parse puts them (kWalkFileArgs): the object folder's files and the common folder's.
  const std::string files[kWalkFileLines] = {folders[2] + "/commit-graph",
                                             folders[2] + "/commit-graphs/commit-graph-chain",
                                             folders[1] + "/shallow", folders[3] + "/grafts"};
  std::vector<std::string_view> listed(std::begin(files), std::end(files));
  return walk_file_stamps({}, listed);
}

bool quiet_since(std::string_view repo_path, const HistoryFiling& filing) {
  return identity_of(repo_path, filing) == filing.repository &&
         config_files_stamp(repo_path, filing) == filing.config_stamp;
}

std::string refs_without(std::string_view refs, const std::vector<std::string>& broken) {
  if (broken.empty()) return std::string(refs);
  std::string kept;
  for (std::string_view line : split_lines(refs)) {
    const std::vector<RefLine> ref = ref_lines(line);
    if (ref.size() == 1 && std::find(broken.begin(), broken.end(), ref[0].name) != broken.end()) {
      continue;
    }
    kept += line;
    kept += '\n';
  }
  return kept;
}

std::unique_ptr<TreeWatch> watch_filing_folders(const std::vector<std::string>& folders,
                                                std::size_t max_folders) {
  namespace fs = std::filesystem;
  if (folders.size() != kFilingFolders) return nullptr;
  // The git folder and the common one by themselves (HEAD, packed-refs, config, shallow), the refs
  // trees below them (the reftable ones too), the commit-graph files' folder with the chain's below
  // it, and the grafts' folder by itself. A folder that is missing is watched for through the
  // folder above it.
  const fs::path git_dir(folders[0]), common(folders[1]);
  std::vector<std::pair<fs::path, bool>> wanted = {{git_dir, false},
                                                   {git_dir / "refs", true},
                                                   {git_dir / "reftable", true},
                                                   {fs::path(folders[2]), true},
                                                   {fs::path(folders[3]), false}};
  if (common != git_dir) {
    wanted.insert(wanted.end(),
                  {{common, false}, {common / "refs", true}, {common / "reftable", true}});
  }
  std::vector<TreeWatch::Tree> trees;
  std::vector<fs::path> missing;
  for (const auto& [folder, subfolders] : wanted) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(folder, ec).type();
    if (type == fs::file_type::directory) {
      trees.push_back({folder, {}, subfolders});
    } else if (type == fs::file_type::not_found) {
      missing.push_back(folder);
      trees.push_back({folder.parent_path(), {}, false});
    } else {
      return nullptr;  // a link or a file where a folder belongs: nothing to watch soundly
    }
  }
  auto watch = TreeWatch::start(trees, max_folders);
  if (!watch) return nullptr;
  // One made before the folder above it was watched went unseen.
  for (const fs::path& folder : missing) {
    std::error_code ec;
    if (fs::symlink_status(folder, ec).type() != fs::file_type::not_found) return nullptr;
  }
  return std::make_unique<TreeWatch>(std::move(*watch));
}

bool leave_out_missing_objects(std::string_view repo_path, HistoryFiling& filing) {
  std::string input;
  for (const RefLine& ref : ref_lines(filing.refs)) {
    if (!is_hex_hash(ref.object)) return false;
    input += ref.object;
    input += '\n';
  }
  if (input.empty()) return false;
  auto out = run_git(repo_path, {"cat-file", "--batch-check=%(objectname)"}, input);
  if (!out || !out->success) return false;
  // git answers each line with the object's name, or "<name> missing".
  std::unordered_set<std::string_view> missing;
  for (std::string_view line : split_lines(out->std_out)) {
    if (line.ends_with(" missing")) missing.insert(line.substr(0, line.find(' ')));
  }
  if (missing.empty()) return false;
  std::string kept;
  for (std::string_view line : split_lines(filing.refs)) {
    const std::vector<RefLine> ref = ref_lines(line);
    if (ref.size() == 1 && missing.contains(ref[0].object)) {
      filing.broken.emplace_back(ref[0].name);
      continue;
    }
    kept += line;
    kept += '\n';
  }
  filing.refs = std::move(kept);
  return true;
}

std::string broken_refs_warning(const std::vector<std::string>& broken) {
  if (broken.empty()) return {};
  std::string names;
  for (std::size_t i = 0; i < broken.size(); ++i) {
    if (i > 0) names += i + 1 == broken.size() ? " and " : ", ";
    names += broken[i];
  }
  const bool one = broken.size() == 1;
  return names + (one ? " points" : " point") +
         " at nothing git can read, so the graph shows the history of the other refs without " +
         (one ? "it" : "them") + ". git update-ref -d " + (one ? broken[0] : "NAME") +
         " removes a broken ref.";
}

}  // namespace quarvel
