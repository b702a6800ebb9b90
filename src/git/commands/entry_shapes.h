// The two argument shapes most working-tree commands share: `repoPath`, and `repoPath` then `path`.
#pragma once

#include <string>
#include <utility>

#include "command/entry.h"

namespace quarvel {

// Decodes `repoPath` (text) and runs body(repo_path) on the blocking pool.
template <class Body>
void repo_entry(CommandCall call, Runtime& rt, Body body) {
  ArgReader args(call);
  auto repo_path = args.text("repoPath");
  if (!args.ok()) return reject_arguments(call, args);
  run_body(std::move(call), rt, [repo_path = std::move(*repo_path), body = std::move(body)] {
    return body(repo_path);
  });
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

}  // namespace quarvel
