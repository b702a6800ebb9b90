// The argument shapes most commands share: `repoPath`, `repoPath` then `path`, and all texts.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <tuple>
#include <utility>

#include "command/entry.h"

namespace quarvel {

// Decodes `repoPath` (text) and runs body(repo_path) on the blocking pool.
template <class Body>
void repo_entry(CommandCall call, Runtime& rt, Body body) {
  ArgReader args(call);
  auto repo_path = args.text("repoPath");
  if (!args.ok()) return reject_arguments(call, args);
  run_body(std::move(call), rt,
           [repo_path = std::move(*repo_path), body = std::move(body)] { return body(repo_path); });
}

// Decodes `repoPath` (text), `path` (text) and runs body(repo_path, path) on the blocking pool.
template <class Body>
void repo_file_entry(CommandCall call, Runtime& rt, Body body) {
  ArgReader args(call);
  auto repo_path = args.text("repoPath");
  auto path = args.text("path");
  if (!args.ok()) return reject_arguments(call, args);
  run_body(std::move(call), rt,
           [repo_path = std::move(*repo_path), path = std::move(*path), body = std::move(body)] {
             return body(repo_path, path);
           });
}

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
