// Steps shared by the history-changing commands (merge, rebase, revert, reset, pull, push).
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <string>
#include <string_view>

#include "command/entry.h"
#include "git/runner.h"
#include "util/expected.h"

namespace quarvel {

// The current branch read before an action runs, or the empty text when reading it met a runner
// error: the action goes on either way.
std::string branch_or_empty(std::string_view repo_path);

// The standard output of `git rev-parse HEAD`, whatever its exit status (a repository without
// commits prints nothing useful). Error: the runner's text.
Expected<std::string> head_output(std::string_view repo_path);

// The standard output of a `rev-list --count ...` run read as a count whatever its exit status: a
// failed or unreadable run counts 0. Error: the runner's text.
Expected<std::uint32_t> count_output(std::string_view repo_path, const Args& args);

// The range of the commits after a target on the current branch: target + "..HEAD".
inline std::string range_after(std::string_view target) { return std::string(target) + "..HEAD"; }

// The entry of a command whose arguments are all texts, decoded by these keys in this order; the body
// is called with them in the same order on the blocking pool.
template <std::size_t N, class Body>
void text_args_entry(CommandCall call, Runtime& rt, const char* const (&keys)[N], Body body) {
  ArgReader args(call);
  std::array<std::string, N> values;
  for (std::size_t i = 0; i < N; ++i) {
    auto value = args.text(keys[i]);
    if (!args.ok()) return reject_arguments(call, args);
    values[i] = std::move(*value);
  }
  run_body(std::move(call), rt, [values = std::move(values), body] {
    return std::apply([&](const auto&... v) { return body(v...); }, values);
  });
}

}  // namespace quarvel
