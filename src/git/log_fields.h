// The fields the graph shows of each commit of a window (author, relative date, subject,
// decorations), taken from those kept with the history while they still hold and read from git for
// the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/log_entry.h"
#include "git/log_filing.h"
#include "git/log_history.h"

namespace quarvel::kept_history {

// The fields of the first `count` commits of `h.order`, read under `filing`. None when git fails or
// answers other commits. What git printed is kept only when the refs and HEAD were still as filed
// once it had printed (its decorations are of the refs it read).
std::optional<std::vector<LogEntry>> window_fields(std::string_view repo_path,
                                                   const HistoryFiling& filing, std::size_t count,
                                                   GraphOrderCache::History& h);

// A walk that prints the fields along with git's order: its --pretty option gives each commit its
// committer time, a NUL, and the fields as window_fields reads them (the hash and the parents
// among them), so that each commit's line says all that rev-list --parents --timestamp would.
std::string walk_with_fields_format();

// One line that a walk with walk_with_fields_format printed, into `read` (which is no longer sound
// once a line is not in that shape).
void read_walk_line(std::string_view line, WalkRead& read);

// A walk with walk_with_fields_format printed `walked` under `filing` between the times `asked`
// and `answered` (seconds): its commits, in git's order, into `h.dag` and `h.order`, with the
// fields kept as window_fields keeps what it reads (only when the refs and HEAD stayed as filed,
// by `witness`, and the date's wording cannot have changed meanwhile). False when a line was not
// in that shape (nothing is then kept).
bool keep_walk_read(std::string_view repo_path, WalkRead walked, const HistoryFiling& filing,
                    GraphOrderCache::History& h, RefsWitness& witness, std::int64_t asked,
                    std::int64_t answered);

// The system clock's seconds, as git words a relative date against.
std::int64_t now_seconds();

// Which wording git gives a relative date `diff` seconds old, as one number per wording.
std::int64_t relative_date_step(std::int64_t diff);

}  // namespace quarvel::kept_history
