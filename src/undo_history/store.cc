/*
 * Loads and saves one repository's undo list, and exposes both as commands. Each command entry
 * decodes its arguments first, rejects the call if any is bad, and otherwise hands a closure to
 * run_body that calls the matching blocking function. Loading checks the path, reads a bounded
 * regular file, checks its encoding and then parses; saving finishes its checks before it takes
 * the lock and replaces the file.
 */
#include "undo_history/store.h"

#include <cerrno>
#include <system_error>

#include "git/paths.h"
#include "git/safety.h"
#include "util/os_error.h"
#include "util/platform.h"
#include "util/text.h"

namespace quarvel {

std::filesystem::path undo_history_file(std::string_view repo_path) {
  return git_folder_of(repo_path) / kUndoHistoryFileName;
}

Expected<std::vector<UndoHistoryEntry>> load_undo_history_blocking(std::string_view repo_path) {
  if (auto checked = check_repo_path(repo_path); !checked) return std::move(checked).take_error();
  const std::filesystem::path file = undo_history_file(repo_path);
  // A FIFO there would hang the call, a link to /dev/zero read until the memory ran out.
  BoundedRead read = read_regular_file(file, kUndoHistoryFileBound, true);
  switch (read.outcome) {
    case BoundedRead::Outcome::ok: break;
    case BoundedRead::Outcome::missing: return std::vector<UndoHistoryEntry>{};
    case BoundedRead::Outcome::not_regular: {
      // A folder keeps the system's own word for it.
      std::error_code error;
      // The error_code overload does not throw; if the query fails it returns false and the
      // general text below is used.
      if (std::filesystem::is_directory(file, error)) return make_error(os_error_text(EISDIR));
      return make_error(std::string(kUndoHistoryNotAFileText));
    }
    case BoundedRead::Outcome::too_large: return make_error(std::string(kUndoHistoryTooLargeText));
    case BoundedRead::Outcome::failed: return make_error(std::move(read.text));
  }
  const std::string& text = read.text;
  if (!is_valid_utf8(text)) return make_error("stream did not contain valid UTF-8");
  // The reader would refuse blank text with an end-of-file error, so it must not get that far.
  if (trim(text).empty()) return std::vector<UndoHistoryEntry>{};
  return read_history_text(text);
}

Status save_undo_history_blocking(std::string_view repo_path,
                                  const std::vector<UndoHistoryEntry>& entries) {
  if (auto checked = check_repo_path(repo_path); !checked) return std::move(checked).take_error();
  // Checked before anything is written: a file that load would refuse is never saved.
  if (auto nested = check_undo_history_nesting(entries); !nested) return nested;
  const std::string text = history_file_text(entries);
  // Exactly 67108864 bytes still passes. Refusing here, ahead of the lock, leaves the folder
  // untouched.
  if (text.size() > kUndoHistoryFileBound) return make_error(std::string(kUndoHistoryTooLargeText));
  const std::filesystem::path file = undo_history_file(repo_path);

  // Saves to one file are serialised through the lock file beside it.
  std::filesystem::path lock_path = file;
  // The history file cannot carry the lock itself, because each save puts a new file in its place.
  lock_path += ".lock";
  // The lock object lives until the function returns, so it spans the whole replacement.
  auto lock = FileLock::take(lock_path);
  if (!lock) return std::move(lock).take_error();
  return replace_file(file, text);
}

void load_undo_history_entry(CommandCall call, Runtime& rt) {
  ArgReader args(call);
  auto repo_path = args.text("repoPath");
  // Must come before the dereference below, which needs a decoded value.
  if (!args.ok()) return reject_arguments(call, args);
  run_body(std::move(call), rt,
           [repo_path = std::move(*repo_path)] { return load_undo_history_blocking(repo_path); });
}

void save_undo_history_entry(CommandCall call, Runtime& rt) {
  ArgReader args(call);
  auto repo_path = args.text("repoPath");
  auto entries = args.custom<std::vector<UndoHistoryEntry>>("entries", entries_from_json);
  if (!args.ok()) return reject_arguments(call, args);
  // Path and entries are moved into the closure, so the body does not depend on args, which ends
  // with this function.
  run_body(std::move(call), rt, [repo_path = std::move(*repo_path), entries = std::move(*entries)] {
    return save_undo_history_blocking(repo_path, entries);
  });
}

}  // namespace quarvel
