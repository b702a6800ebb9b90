// The `data` of every GitResult, one struct for each shape a command answers with, and the one
// place each is written as JSON (its keys in camelCase). tests/data/commands.txt lists which
// command answers which of them for which outcome; the command table's test checks each writer
// against it and the page reads the same records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "git/commands/commit_ids.h"
#include "git/commands/remotes.h"
#include "json/json_out.h"

namespace quarvel {

// One of the newest commits a switch would leave behind: the short hash and the subject as cut.
struct LeftCommit {
  std::string hash;
  std::string subject;
};

// A stop on conflicts: the branch, the unmerged files, and what the paused operation was taking in
// (the merged branch, the rebase's target, the stash entry; none for a continue).
struct ConflictStop {
  std::string branch;
  std::vector<std::string> files;
  std::optional<std::string> target;
};

// A pull or push refused for authentication or by the network: the remote it went to.
struct RemoteNamed {
  std::string remote;
};

// A push or pull refused as not a fast-forward, and whether the remote's branch was rewound to a
// commit HEAD once pointed at.
struct RemoteRewound {
  std::string remote;
  bool rewound = false;
};

struct CommitDone {
  std::uint64_t files = 0;
  std::string branch;  // as shown: the branch's name, or what a detached HEAD is called
  std::string before;  // "N files staged"
  std::string after;   // the new commit's short hash
  std::optional<std::string> before_head;  // the parent's short hash; none for a first commit
  std::optional<std::string> before_hash;  // the parent in full
  HeadState left;
};

// A reset's move: HEAD before (short and in full), the target's short hash, what HEAD was left at.
struct ResetDone {
  std::string before;
  std::string after;
  std::string before_hash;
  HeadState left;
};

struct ResetToCommitDone {
  std::uint32_t commits = 0;
  std::string branch;
  std::string target;  // as given
  std::string mode;    // soft, mixed or hard
  ResetDone moved;
};

struct RevertDone {
  std::uint32_t commits = 0;
  std::string target;
  std::string before;
  std::string after;
  std::string before_hash;
  HeadState left;
};

// A continued merge, rebase or revert that finished: the branch and HEAD's short hash, and for a
// merge that went on from conflicts, the files it had stopped on (written only when there were).
struct StepDone {
  std::string branch;
  std::string after;
  std::vector<std::string> resolved;
};

struct SwitchDone {
  std::string after;
  std::string before;
  std::string branch;
  std::uint64_t carried_over_uncommitted = 0;
  HeadState left;
};

// A switch refused because commits only HEAD holds would be left: the newest of them, how many,
// and HEAD in full (to be sent back once the user agrees).
struct SwitchRefused {
  std::vector<LeftCommit> left_behind;
  std::uint32_t left_behind_count = 0;
  std::string left_head;
};

struct BranchCreated {
  std::string after;
  std::string before;
  std::string branch;
  std::string from;
  HeadState left;
};

struct BranchUncreated {
  std::string after;
  std::string before;
};

struct MergeDone {
  std::uint32_t commits = 0;
  std::string branch;
  std::string target;
  bool fast_forward = false;
  std::string before;
  std::string after;
};

struct RebaseDone {
  std::uint32_t commits = 0;
  std::string branch;
  std::string target;
  std::string before;
  std::string after;
};

// A stash that ran: whether it made an entry and the entry's commit, the files stashed, and the
// changed files before and after in words.
struct StashMade {
  bool entry_made = false;
  std::optional<std::string> stash_commit;
  std::uint64_t files = 0;
  std::string before;
  std::string after;
  // The chosen paths of a stash of chosen files.
  std::optional<std::vector<std::string>> taken;
  // What stays changed once it ran, when the working tree could be read afterwards.
  std::optional<std::vector<std::string>> still_changed;
};

// A stash that failed once git had been asked (or was refused before it): whether an entry was
// made all the same, and its commit.
struct StashNotMade {
  bool entry_made = false;
  std::optional<std::string> stash_commit;
};

struct StashNamed {
  std::string stash_ref;
};

struct PullDone {
  std::uint32_t commits = 0;
  std::string remote;
  std::string before;
  std::string after;
  std::string before_hash;
  HeadState left;
};

struct PushDone {
  std::uint32_t commits = 0;
  std::string remote;
  std::string before;  // the upstream's short hash, or "no upstream yet"
  std::optional<std::string> before_hash;
  bool had_upstream = false;
  std::string after;
  HeadState left;
  std::optional<BranchUpstream> pushed_to;
};

struct ForcePushDone {
  std::string remote;
  std::string before;
  std::string after;
};

// Each record's data object, its keys exactly those commands.txt lists for it (an optional member
// left out when empty, where the record says the key may be absent).
Json to_json(const LeftCommit& data);
Json to_json(const ConflictStop& data);
Json to_json(const RemoteNamed& data);
Json to_json(const RemoteRewound& data);
Json to_json(const CommitDone& data);
Json to_json(const ResetDone& data);
Json to_json(const ResetToCommitDone& data);
Json to_json(const RevertDone& data);
Json to_json(const StepDone& data);
Json to_json(const SwitchDone& data);
Json to_json(const SwitchRefused& data);
Json to_json(const BranchCreated& data);
Json to_json(const BranchUncreated& data);
Json to_json(const MergeDone& data);
Json to_json(const RebaseDone& data);
Json to_json(const StashMade& data);
Json to_json(const StashNotMade& data);
Json to_json(const StashNamed& data);
Json to_json(const PullDone& data);
Json to_json(const PushDone& data);
Json to_json(const ForcePushDone& data);

}  // namespace quarvel
