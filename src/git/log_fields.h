// The fields the graph shows of each commit of a window (author, relative date, subject,
// decorations), taken from those kept with the history while they still hold and read from git for
// the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Which wording git gives a relative date `diff` seconds old, as one number per wording.
std::int64_t relative_date_step(std::int64_t diff);

}  // namespace quarvel::kept_history
