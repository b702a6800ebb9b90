// The argument shapes of the command entries: `repoPath`, `repoPath` then `path`, all texts, and
// a row of keys of any kinds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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

// One key of a command's row and its kind: read decodes it through ArgReader, so the kind's
// refusal texts are ArgReader's.
template <class T, std::optional<T> (ArgReader::*Read)(const char*)>
struct ArgKey {
  using Value = T;
  const char* key;
  std::optional<T> read(ArgReader& args) const { return (args.*Read)(key); }
};
using TextArg = ArgKey<std::string, &ArgReader::text>;
using OptionalTextArg = ArgKey<std::optional<std::string>, &ArgReader::optional_text>;
using U64Arg = ArgKey<std::uint64_t, &ArgReader::u64>;
using U64ListArg = ArgKey<std::vector<std::uint64_t>, &ArgReader::u64_list>;
using OptionalTextListArg =
    ArgKey<std::optional<std::vector<std::string>>, &ArgReader::optional_text_list>;
using BoolArg = ArgKey<bool, &ArgReader::boolean>;

// A command's row: its keys in decoding order.
//   constexpr ArgRow kHunkRow{TextArg{"repoPath"}, TextArg{"path"}, U64Arg{"hunkIndex"}};
template <class... Keys>
struct ArgRow {
  std::tuple<Keys...> keys;
  constexpr explicit ArgRow(Keys... k) : keys(k...) {}
};

// The entry of a command with this row: the keys are decoded in the row's order (the first that
// fails rejects the call and no later key is read), and body is called with the decoded values in
// the same order on the blocking pool.
template <class... Keys, class Body>
void row_entry(CommandCall call, Runtime& rt, const ArgRow<Keys...>& row, Body body) {
  ArgReader args(call);
  // Braced initialisation reads the keys from left to right.
  auto read = std::apply(
      [&](const auto&... key) {
        return std::tuple<std::optional<typename Keys::Value>...>{key.read(args)...};
      },
      row.keys);
  if (!args.ok()) return reject_arguments(call, args);
  auto values = std::apply(
      [](auto&... value) { return std::tuple<typename Keys::Value...>{std::move(*value)...}; },
      read);
  run_body(std::move(call), rt, [values = std::move(values), body = std::move(body)] {
    return std::apply([&](const auto&... v) { return body(v...); }, values);
  });
}

}  // namespace quarvel
