/*
 * Turns each result record into the JSON object that becomes a GitResult's data, with one to_json
 * overload per struct, so the argument's type picks the writer. The writers only read their record
 * and share no state, so they can be called in any order. A missing optional is handled in one of
 * two ways: text_or_null keeps the key with a null, while an if around the assignment leaves the
 * key out. Readers of the JSON can tell these apart, so swapping one for the other changes the
 * output's shape.
 */
#include "git/commands/result_data.h"

namespace quarvel {
namespace {

// Tests presence, not content: an empty string that is present comes out as "", and only nullopt
// becomes null. Both branches are spelled as Json because the conditional operator needs a common
// type.
Json text_or_null(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

}  // namespace

Json to_json(const LeftCommit& d) { return Json{{"hash", d.hash}, {"subject", d.subject}}; }

Json to_json(const ConflictStop& d) {
  Json data = {{"branch", d.branch}, {"files", d.files}};
  // git_result_conflict passes nullopt, so its object has just branch and files;
  // git_result_conflict_with_target adds the third key.
  if (d.target) data["target"] = *d.target;
  return data;
}

Json to_json(const RemoteNamed& d) { return Json{{"remote", d.remote}}; }

Json to_json(const RemoteRewound& d) { return Json{{"remote", d.remote}, {"rewound", d.rewound}}; }

Json to_json(const CommitDone& d) {
  return Json{{"files", d.files},
              {"branch", d.branch},
              {"before", d.before},
              {"after", d.after},
              {"beforeHead", text_or_null(d.before_head)},
              {"beforeHash", text_or_null(d.before_hash)},
              {"left", head_state_json(d.left)}};
}

Json to_json(const ResetDone& d) {
  return Json{{"before", d.before},
              {"after", d.after},
              {"beforeHash", d.before_hash},
              {"left", head_state_json(d.left)}};
}

Json to_json(const ResetToCommitDone& d) {
  // Starts from the ResetDone object, so before, after, beforeHash and left sit flat beside the
  // keys added below. A key added to both writers would be silently overwritten here.
  Json data = to_json(d.moved);
  data["commits"] = d.commits;
  data["branch"] = d.branch;
  data["target"] = d.target;
  data["mode"] = d.mode;
  return data;
}

Json to_json(const RevertDone& d) {
  return Json{{"commits", d.commits},        {"target", d.target},
              {"before", d.before},          {"after", d.after},
              {"beforeHash", d.before_hash}, {"left", head_state_json(d.left)}};
}

Json to_json(const StepDone& d) {
  Json out{{"branch", d.branch}, {"after", d.after}};
  if (!d.resolved.empty()) out["resolved"] = d.resolved;
  return out;
}

Json to_json(const SwitchDone& d) {
  return Json{{"after", d.after},
              {"before", d.before},
              {"branch", d.branch},
              {"carriedOverUncommitted", d.carried_over_uncommitted},
              {"left", head_state_json(d.left)}};
}

Json to_json(const SwitchRefused& d) {
  // Starts as an array so that no commits gives [], where a default Json would stay null.
  Json commits = Json::array();
  for (const LeftCommit& commit : d.left_behind) commits.push_back(to_json(commit));
  return Json{{"leftBehind", std::move(commits)},
              {"leftBehindCount", d.left_behind_count},
              {"leftHead", d.left_head}};
}

Json to_json(const BranchCreated& d) {
  return Json{{"after", d.after},
              {"before", d.before},
              {"branch", d.branch},
              {"from", d.from},
              {"left", head_state_json(d.left)}};
}

Json to_json(const BranchUncreated& d) { return Json{{"after", d.after}, {"before", d.before}}; }

Json to_json(const MergeDone& d) {
  return Json{{"commits", d.commits},          {"branch", d.branch}, {"target", d.target},
              {"fastForward", d.fast_forward}, {"before", d.before}, {"after", d.after}};
}

Json to_json(const RebaseDone& d) {
  return Json{{"commits", d.commits},
              {"branch", d.branch},
              {"target", d.target},
              {"before", d.before},
              {"after", d.after}};
}

Json to_json(const StashMade& d) {
  Json out{{"entryMade", d.entry_made},
           {"stashCommit", text_or_null(d.stash_commit)},
           {"files", d.files},
           {"before", d.before},
           {"after", d.after}};
  // For both lists the optional is tested, not the vector: a present but empty list is written as
  // [], unlike StepDone's resolved, which is dropped when empty.
  if (d.taken) out["taken"] = *d.taken;
  if (d.still_changed) out["stillChanged"] = *d.still_changed;
  return out;
}

Json to_json(const StashNotMade& d) {
  // Both keys are written even when no entry was made: {"entryMade": false, "stashCommit": null}.
  return Json{{"entryMade", d.entry_made}, {"stashCommit", text_or_null(d.stash_commit)}};
}

Json to_json(const StashNamed& d) { return Json{{"stashRef", d.stash_ref}}; }

Json to_json(const PullDone& d) {
  return Json{{"commits", d.commits},        {"remote", d.remote},
              {"before", d.before},          {"after", d.after},
              {"beforeHash", d.before_hash}, {"left", head_state_json(d.left)}};
}

Json to_json(const PushDone& d) {
  Json data = {{"commits", d.commits},
               {"remote", d.remote},
               {"before", d.before},
               {"beforeHash", text_or_null(d.before_hash)},
               {"hadUpstream", d.had_upstream},
               {"after", d.after},
               {"left", head_state_json(d.left)}};
  // Left out when absent, whereas beforeHash above stays as null.
  if (d.pushed_to) data["pushedTo"] = branch_upstream_json(*d.pushed_to);
  return data;
}

Json to_json(const ForcePushDone& d) {
  return Json{{"remote", d.remote}, {"before", d.before}, {"after", d.after}};
}

}  // namespace quarvel
