/*
 * Turns the JSON of a stored undo action into a StoredUndoAction or an error text. The kind is
 * settled first, because it decides which other members must be there; the members shared by all
 * kinds and those of a push follow. Every text passes through text_member, which turns down
 * option-like values and NUL characters before a caller can hand them to git. Nothing here asks
 * the repository, so a parsed action may still name commits or branches that are gone.
 */
#include "undo_history/stored_action.h"

#include <utility>

#include "git/commands/commit_ids.h"
#include "git/safety.h"

namespace quarvel {

// A stash is known by its commit alone. For the other kinds an empty branch still counts, since it
// stands for a detached HEAD; only an absent one doesn't.
bool StoredUndoAction::recorded() const {
  if (kind == UndoKind::stash) return !stash_commit.empty();
  return branch.has_value() && !head.empty();
}

// Names the two gentler modes and not "hard", so that an empty mode falls on the hard side.
bool StoredUndoAction::undone_by_hard_reset() const {
  return kind == UndoKind::pull || (kind == UndoKind::reset && mode != "soft" && mode != "mixed");
}

namespace {

// The pointer leads into the object and is good only while that object lives unchanged. A member
// holding JSON null is found, not absent, so text_member refuses it.
const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A member that must be a text when present; absent gives none, anything else fails.
Expected<std::optional<std::string>> text_member(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (value == nullptr) return std::optional<std::string>();
  if (!value->is_string()) return make_error(std::string(kUnreadableUndoText));
  std::string text = value->get<std::string>();
  if (auto refused = refuse_option_like(text, key); !refused)
    return std::move(refused).take_error();
  if (auto refused = refuse_nul(text, key); !refused) return std::move(refused).take_error();
  return std::optional<std::string>(std::move(text));
}

// Required means present: an empty text isn't turned down here.
Expected<std::string> required_text(const Json& object, const char* key) {
  auto text = text_member(object, key);
  if (!text) return std::move(text).take_error();
  if (!*text) return make_error(std::string(kUnreadableUndoText));
  return std::move(**text);
}

}  // namespace

Expected<StoredUndoAction> parse_stored_undo_action(const Json& value) {
  if (!value.is_object()) return make_error(std::string(kUnreadableUndoText));
  auto kind = required_text(value, "kind");
  // Any fault in the kind gets the general text, while for other members the reason text_member
  // gives is passed on.
  if (!kind) return make_error(std::string(kUnreadableUndoText));
  StoredUndoAction a;
  static constexpr std::pair<std::string_view, UndoKind> kKinds[] = {
      {"pull", UndoKind::pull},
      {"push", UndoKind::push},
      {"stash", UndoKind::stash},
      {"commit", UndoKind::commit},
      {"switchBranch", UndoKind::switch_branch},
      {"createBranch", UndoKind::create_branch},
      {"revert", UndoKind::revert},
      {"reset", UndoKind::reset},
  };
  bool known = false;
  for (const auto& [name, k] : kKinds) {
    if (*kind == name) {
      a.kind = k;
      known = true;
    }
  }
  if (!known) return make_error(std::string(kUnreadableUndoText));

  // Leaves the field at its default when an optional member is absent.
  const auto take = [&](const char* key, std::string& into, bool required) -> Status {
    auto text = text_member(value, key);
    if (!text) return std::move(text).take_error();
    if (*text) {
      into = std::move(**text);
    } else if (required) {
      return make_error(std::string(kUnreadableUndoText));
    }
    return ok_status();
  };
  Status ok = ok_status();
  switch (a.kind) {
    case UndoKind::switch_branch: ok = take("targetBranch", a.target_branch, true); break;
    case UndoKind::create_branch:
      ok = take("name", a.name, true);
      if (ok) ok = take("startPoint", a.start_point, true);
      break;
    case UndoKind::stash: ok = take("stashCommit", a.stash_commit, false); break;
    case UndoKind::pull:
    case UndoKind::push:
    case UndoKind::commit:
    case UndoKind::revert:
    case UndoKind::reset: ok = take("targetHash", a.target, true); break;
  }
  if (ok && a.kind == UndoKind::reset) {
    ok = take("mode", a.mode, false);
    // An unknown mode is dropped, not refused: "keep" becomes empty and is then undone as a hard
    // reset.
    if (ok && a.mode != "soft" && a.mode != "mixed" && a.mode != "hard") a.mode.clear();
  }
  if (!ok) return std::move(ok).take_error();
  auto branch = text_member(value, "branch");
  if (!branch) return std::move(branch).take_error();
  a.branch = std::move(*branch);
  if (auto head = take("head", a.head, false); !head) return std::move(head).take_error();
  // Unlike `targetHash`, which is kept as it stands, the recorded hashes must look like hashes
  // when present.
  if (!a.head.empty() && !looks_like_hash(a.head))
    return make_error(std::string(kUnreadableUndoText));
  if (!a.stash_commit.empty() && !looks_like_hash(a.stash_commit)) {
    return make_error(std::string(kUnreadableUndoText));
  }
  // In any other kind these two members are ignored, even when malformed.
  if (a.kind == UndoKind::push) {
    if (auto reverted = take("reverted", a.reverted, false); !reverted)
      return std::move(reverted).take_error();
    if (!a.reverted.empty() && !looks_like_hash(a.reverted))
      return make_error(std::string(kUnreadableUndoText));
    if (const Json* to = member(value, "pushedTo"); to != nullptr) {
      if (!to->is_object()) return make_error(std::string(kUnreadableUndoText));
      BranchUpstream upstream;
      // All three are needed once `pushedTo` is there. Its `branch` is a full ref such as
      // refs/heads/main, unlike the action's own `branch`, which is a short name.
      for (auto [key, into] :
           {std::pair{"remote", &upstream.remote}, std::pair{"branch", &upstream.remote_ref},
            std::pair{"trackingRef", &upstream.tracking_ref}}) {
        auto text = required_text(*to, key);
        if (!text) return std::move(text).take_error();
        *into = std::move(*text);
      }
      // Full ref names, as git wrote them; a colon would make the push's refspec say more.
      for (const std::string* ref : {&upstream.remote_ref, &upstream.tracking_ref}) {
        if (!ref->starts_with("refs/") || ref->find(':') != std::string::npos)
          return make_error(std::string(kUnreadableUndoText));
      }
      a.pushed_to = std::move(upstream);
    }
  }
  return a;
}

}  // namespace quarvel
