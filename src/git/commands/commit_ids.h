// Commits as the engine hands them back and is later handed them to act on: a hash is resolved as
// an object, never as a ref (a tag or branch named like a short hash must not win), and what HEAD
// points at is read in full, so that an undo can tell later whether it still stands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/json_out.h"
#include "util/expected.h"

namespace quarvel {

// Whether text reads as a hash or a hash's prefix: 4 to 64 characters, all of them hexadecimal digits
// (either case).
bool looks_like_hash(std::string_view text);

// The commit a text names, as its full hash. A text that looks like a hash is looked up among the
// objects only (`rev-parse --disambiguate`, then the commits among them), so a ref of the same name
// never wins; any other text (HEAD, a branch name) is given back unchanged for git to resolve as the
// name it is. Errors: "{text} isn't a commit in this repository." when no commit has that hash,
// "{text} is short for more than one commit. use the full hash." when several do, the runner's text
// or git's when a query fails.
Expected<std::string> resolve_commit_id(std::string_view repo_path, std::string_view text);

// Every commit whose hash starts with text (a hash or its prefix, as looks_like_hash reads it), as
// full hashes: none (also for a text that doesn't look like a hash), one, or several when a short
// hash is ambiguous. Looked up among the objects
// only, like resolve_commit_id. Error: the runner's text or git's when a query fails.
Expected<std::vector<std::string>> commits_named_by(std::string_view repo_path,
                                                    std::string_view text);

// What HEAD points at: the branch (its name under refs/heads/, empty when HEAD is detached) and the
// commit (its full hash, empty in a repository without commits).
struct HeadState {
  std::string branch;
  std::string commit;
  bool operator==(const HeadState&) const = default;
};

// Reads HEAD with `symbolic-ref --quiet HEAD` and `rev-parse --verify --quiet HEAD`. Error: the
// runner's text.
Expected<HeadState> read_head_state(std::string_view repo_path);

// {"branch": ..., "head": ...}: what an action left, as the undo history records it.
Json head_state_json(const HeadState& state);

// read_head_state as the `left` member of an action's data; empty texts when HEAD cannot be read
// (the undo then makes only the checks it can).
HeadState head_left(std::string_view repo_path);

}  // namespace quarvel
