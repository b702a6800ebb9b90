#include "undo_history/store.h"

#include "git/safety.h"
#include "util/platform.h"
#include "util/text.h"

namespace quarvel {

std::filesystem::path undo_history_file(std::string_view repo_path) {
  return std::filesystem::path(repo_path) / ".git" / kUndoHistoryFileName;
}

Expected<std::vector<UndoHistoryEntry>> load_undo_history_blocking(std::string_view repo_path) {
  if (auto checked = check_repo_path(repo_path); !checked) return std::move(checked).take_error();
  const std::filesystem::path file = undo_history_file(repo_path);
  if (!path_exists(file)) return std::vector<UndoHistoryEntry>{};
  auto text = read_whole_file(file);
  if (!text) return std::move(text).take_error();
  if (!is_valid_utf8(*text)) return make_error("stream did not contain valid UTF-8");
  if (trim(*text).empty()) return std::vector<UndoHistoryEntry>{};
  return read_history_text(*text);
}

Status save_undo_history_blocking(std::string_view repo_path,
                                  const std::vector<UndoHistoryEntry>& entries) {
  if (auto checked = check_repo_path(repo_path); !checked) return std::move(checked).take_error();
  const std::filesystem::path file = undo_history_file(repo_path);
  const std::string text = history_file_text(entries);

  // Saves to one file are serialised through the lock file beside it.
  std::filesystem::path lock_path = file;
  lock_path += ".lock";
  auto lock = FileLock::take(lock_path);
  if (!lock) return std::move(lock).take_error();
  return replace_file(file, text);
}

void load_undo_history_entry(CommandCall call, Runtime& rt) {
  ArgReader args(call);
  auto repo_path = args.text("repoPath");
  if (!args.ok()) return reject_arguments(call, args);
  run_body(std::move(call), rt, [repo_path = std::move(*repo_path)] {
    return load_undo_history_blocking(repo_path);
  });
}

void save_undo_history_entry(CommandCall call, Runtime& rt) {
  ArgReader args(call);
  auto repo_path = args.text("repoPath");
  auto entries = args.custom<std::vector<UndoHistoryEntry>>("entries", entries_from_json);
  if (!args.ok()) return reject_arguments(call, args);
  run_body(std::move(call), rt,
           [repo_path = std::move(*repo_path), entries = std::move(*entries)] {
             return save_undo_history_blocking(repo_path, entries);
           });
}

}  // namespace quarvel
