// The stored undo action against tests/data/commands.txt, where its kinds and each kind's fields are
// stated once (the page's undo model is checked against it too): the undo history's reader takes
// each listed kind with its listed fields and keeps every value, refuses an action that lacks a
// field its kind needs, and reads no kind the file does not list.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "support/contract.h"
#include "undo_history/undo_check.h"

namespace quarvel {
namespace {

using testing::Member;

constexpr const char* kHash = "0123456789abcdef0123456789abcdef01234567";

// A value the reader takes for the field: full hashes, a mode git knows, full ref names.
Json sample(const Member& field) {
  if (field.kind == "PushTarget") {
    return Json{{"remote", "origin"},
                {"branch", "refs/heads/main"},
                {"trackingRef", "refs/remotes/origin/main"}};
  }
  if (field.name == "mode") return "mixed";
  if (field.name == "targetBranch" || field.name == "name" || field.name == "startPoint" ||
      field.name == "branch") {
    return "topic";
  }
  return kHash;
}

std::string as_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.value("remote", "") + " " + value.value("branch", "") + " " +
         value.value("trackingRef", "");
}

TEST(StoredUndoAction, ReadsEachListedKindWithItsFields) {
  // What the reader kept of each field, in the form as_text gives the stored value.
  const std::map<std::string, std::function<std::string(const StoredUndoAction&)>> kept = {
      {"targetHash", [](const StoredUndoAction& a) { return a.target; }},
      {"mode", [](const StoredUndoAction& a) { return a.mode; }},
      {"targetBranch", [](const StoredUndoAction& a) { return a.target_branch; }},
      {"name", [](const StoredUndoAction& a) { return a.name; }},
      {"startPoint", [](const StoredUndoAction& a) { return a.start_point; }},
      {"stashCommit", [](const StoredUndoAction& a) { return a.stash_commit; }},
      {"branch", [](const StoredUndoAction& a) { return a.branch.value_or("(none)"); }},
      {"head", [](const StoredUndoAction& a) { return a.head; }},
      {"reverted", [](const StoredUndoAction& a) { return a.reverted; }},
      {"pushedTo",
       [](const StoredUndoAction& a) {
         return a.pushed_to ? a.pushed_to->remote + " " + a.pushed_to->remote_ref + " " +
                                  a.pushed_to->tracking_ref
                            : std::string("(none)");
       }},
  };
  const auto& undo_kinds = testing::contract().undo_kinds;
  ASSERT_FALSE(undo_kinds.empty()) << "commands.txt lists no undo kind";
  std::set<UndoKind> read_kinds;
  for (const auto& [kind, fields] : undo_kinds) {
    Json action = {{"kind", kind}};
    for (const Member& field : fields) action[field.name] = sample(field);
    auto parsed = parse_stored_undo_action(action);
    ASSERT_TRUE(parsed) << kind << ": " << parsed.error() << " " << action.dump();
    EXPECT_TRUE(read_kinds.insert(parsed->kind).second) << kind << " is read as another kind";
    for (const Member& field : fields) {
      const auto check = kept.find(field.name);
      ASSERT_NE(check, kept.end()) << "no check here of what the reader keeps of " << field.name;
      EXPECT_EQ(check->second(*parsed), as_text(action[field.name])) << kind << "." << field.name;
      if (field.may_be_absent) continue;
      Json without = action;
      without.erase(field.name);
      EXPECT_FALSE(parse_stored_undo_action(without)) << kind << " read without " << field.name;
    }
  }
  for (auto k = static_cast<int>(UndoKind::pull); k <= static_cast<int>(UndoKind::reset); ++k) {
    EXPECT_TRUE(read_kinds.contains(static_cast<UndoKind>(k)))
        << "the reader takes a kind (number " << k << ") that commands.txt does not list";
  }
  EXPECT_FALSE(parse_stored_undo_action(Json{{"kind", "rebase"}, {"targetHash", kHash}}))
      << "a kind commands.txt does not list is read";
}

}  // namespace
}  // namespace quarvel
