/*
 * Checks that an undo history saved for a repository comes back equal, and that input which can't
 * be loaded or saved is refused with an exact error text. The first tests call the blocking load
 * and save directly and then look at the files on disk; the later ones send the same work through
 * the dispatcher, with JSON arguments going in and a text coming back. Each test makes its own
 * throwaway repository, so the tests share no history. Inside a test the order counts, because a
 * step often reads, replaces or must leave alone the file that an earlier step wrote.
 */
#include "undo_history/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "main/dispatcher.h"
#include "support/git_fixture.h"

namespace quarvel {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::TestRepo;
using testing::write_file;
namespace fs = std::filesystem;

// Equal arguments build equal entries, so a test can rebuild the expected value where it compares.
// The id also serves as `targetHash`, although ids such as "e0" are no hashes: the store keeps an
// action without checking what it means.
UndoHistoryEntry entry(const std::string& id, std::int64_t timestamp) {
  return UndoHistoryEntry{id, "commit", Json{{"kind", "commit"}, {"targetHash", id}}, "undo commit",
                          timestamp};
}

// Holds only for a main working tree, where `.git` is a folder. In a linked worktree `.git` is a
// file, so the test of that case spells out its own path.
fs::path history_of(const TestRepo& repo) {
  return repo.path() / ".git" / "quarvel-undo-history.json";
}

// Finds temporary files that a save failed to remove. It looks at direct children only, and the
// lock file may stay because its name has no ".tmp-" in it. The folder must exist, since the
// iterator throws otherwise.
std::vector<fs::path> leftovers_in(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& item : fs::directory_iterator(dir)) {
    if (item.path().filename().string().find(".tmp-") != std::string::npos) {
      found.push_back(item.path());
    }
  }
  return found;
}

TEST(UndoHistoryStore, SavesAndLoadsLists) {
  TestRepo repo;
  // Never saved: an empty history.
  auto loaded = load_undo_history_blocking(repo.str());
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->empty());

  // Saving an empty list still writes a file, so "never saved" and "saved empty" differ on disk
  // but load alike.
  ASSERT_TRUE(save_undo_history_blocking(repo.str(), {}));
  EXPECT_EQ(read_file(history_of(repo)), "[]");
  loaded = load_undo_history_blocking(repo.str());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->empty());

  std::vector<UndoHistoryEntry> entries;
  // Times fall from 1000 to 976 while the ids count up, and as text "e10" sorts before "e2". A
  // store that reordered entries by time or by id would therefore fail the comparison below.
  for (int k = 0; k < 25; ++k) entries.push_back(entry("e" + std::to_string(k), 1000 - k));
  ASSERT_TRUE(save_undo_history_blocking(repo.str(), entries));
  loaded = load_undo_history_blocking(repo.str());
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, entries);
  const std::string text = read_file(history_of(repo));
  // A list with entries is written indented by two spaces, with no newline after the closing
  // bracket.
  EXPECT_EQ(text.substr(0, 6), "[\n  {\n");
  EXPECT_EQ(text.back(), ']');

  // A shorter list replaces the longer one whole; nothing is left beside the file but its lock.
  ASSERT_TRUE(save_undo_history_blocking(repo.str(), {entry("only", -1)}));
  loaded = load_undo_history_blocking(repo.str());
  ASSERT_TRUE(loaded);
  // The time of -1 also shows that timestamps keep their sign.
  EXPECT_EQ(*loaded, std::vector<UndoHistoryEntry>{entry("only", -1)});
  EXPECT_TRUE(leftovers_in(repo.path() / ".git").empty());
}

TEST(UndoHistoryStore, BlankInvalidAndMalformedFiles) {
  TestRepo repo;
  struct Case {
    std::string content;
    const char* error;  // null: loads as an empty history
  };
  const Case cases[] = {
      {"", nullptr},
      {"  \n\n \t\r\n", nullptr},
      {"\xC2\xA0", nullptr},        // no-break space
      {"\xE3\x80\x80\n", nullptr},  // ideographic space
      {"[]\n", nullptr},
      {"\xEF\xBB\xBF[]", "expected value at line 1 column 1"},
      {"[] x", "trailing characters at line 1 column 4"},
      {"[\xFF]", "stream did not contain valid UTF-8"},
      {"\xC2\xA0[]", "expected value at line 1 column 1"},
      {"[\n  {\n    \"id\": \"a\"\n  }\n]", "missing field `kind` at line 4 column 3"},
  };
  // All cases use one repository, each content replacing the one before. The last one leaves a
  // malformed file behind, which the save after the loop needs.
  for (const auto& c : cases) {
    write_file(history_of(repo), c.content);
    auto loaded = load_undo_history_blocking(repo.str());
    if (c.error) {
      ASSERT_FALSE(loaded) << c.content;
      EXPECT_EQ(loaded.error(), c.error) << c.content;
    } else {
      ASSERT_TRUE(loaded) << c.content << ": " << loaded.error();
      EXPECT_TRUE(loaded->empty()) << c.content;
    }
  }
  // A file the page could not load is overwritten by the next save.
  ASSERT_TRUE(save_undo_history_blocking(repo.str(), {entry("a", 1)}));
  auto loaded = load_undo_history_blocking(repo.str());
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->size(), 1u);
}

TEST(UndoHistoryStore, FileSystemFailures) {
  // A folder at the file's place: both fail with the system's text.
  {
    TestRepo repo;
    fs::create_directory(history_of(repo));
    auto loaded = load_undo_history_blocking(repo.str());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "Is a directory (os error 21)");
    auto saved = save_undo_history_blocking(repo.str(), {entry("a", 1)});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Is a directory (os error 21)");
    // A save that fails late must still take its temporary file away.
    EXPECT_TRUE(leftovers_in(repo.path() / ".git").empty());
  }
  // No `.git` folder, or no repository folder at all: the save fails and creates nothing.
  {
    TempDir plain;
    // The list is empty on purpose: having nothing to store doesn't excuse a save from needing the
    // git folder.
    auto saved = save_undo_history_blocking(plain.str(), {});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(plain.path() / ".git"));
    const fs::path gone = plain.path() / "gone";
    EXPECT_FALSE(save_undo_history_blocking(gone.string(), {}));
    EXPECT_FALSE(fs::exists(gone));
    // Loading is more lenient than saving: where no file can be found, even for want of the whole
    // repository, the history is empty and not an error.
    auto loaded = load_undo_history_blocking(gone.string());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->empty());
  }
  // An empty or relative repository path never reaches the disk.
  for (const char* path : {"", "relative/repo", "."}) {
    auto loaded = load_undo_history_blocking(path);
    ASSERT_FALSE(loaded) << path;
    auto saved = save_undo_history_blocking(path, {});
    ASSERT_FALSE(saved) << path;
    EXPECT_EQ(saved.error(), loaded.error());
  }
  // The test's working directory is where "." would have put the file, had it been accepted.
  EXPECT_FALSE(fs::exists(".git/quarvel-undo-history.json"));
}

// The file lives in the repository's own git folder, whatever folder of it was opened: a subfolder
// shares its working tree's list, a linked worktree (whose .git is a file) keeps its own in its own
// git folder, and neither touches the other's.
TEST(UndoHistoryStore, ASubfolderAndALinkedWorktreeFindTheirOwnGitFolder) {
  TestRepo repo;
  // The commit creates the `src` folder to open and gives `git worktree add` something to check
  // out.
  repo.commit_file("src/a.txt", "a\n", "first");
  const std::string subfolder = (repo.path() / "src").string();
  ASSERT_TRUE(save_undo_history_blocking(subfolder, {entry("from-subfolder", 1)}));
  EXPECT_FALSE(fs::exists(repo.path() / "src" / ".git"));
  auto top = load_undo_history_blocking(repo.str());
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(*top, std::vector<UndoHistoryEntry>{entry("from-subfolder", 1)});

  TempDir parent;
  const fs::path linked = parent.path() / "linked";
  repo.git({"worktree", "add", "-q", linked.string()});
  ASSERT_TRUE(fs::is_regular_file(linked / ".git"));
  // This small file points git to the worktree's real git folder. Its text is kept to prove that
  // the save went through the pointer and did not write over it.
  const std::string dot_git = read_file(linked / ".git");
  auto fresh = load_undo_history_blocking(linked.string());
  ASSERT_TRUE(fresh) << fresh.error();
  // Empty although the main working tree already has an entry, so the lookup did not fall back to
  // the main list.
  EXPECT_TRUE(fresh->empty());
  ASSERT_TRUE(save_undo_history_blocking(linked.string(), {entry("in-worktree", 2)}));
  EXPECT_EQ(read_file(linked / ".git"), dot_git);
  // git names the worktree's folder after the last part of its path, here "linked".
  EXPECT_TRUE(fs::is_regular_file(repo.path() / ".git" / "worktrees" / "linked" /
                                  "quarvel-undo-history.json"));
  auto own = load_undo_history_blocking(linked.string());
  ASSERT_TRUE(own) << own.error();
  EXPECT_EQ(*own, std::vector<UndoHistoryEntry>{entry("in-worktree", 2)});
  auto main_list = load_undo_history_blocking(repo.str());
  ASSERT_TRUE(main_list) << main_list.error();
  EXPECT_EQ(*main_list, std::vector<UndoHistoryEntry>{entry("from-subfolder", 1)});
}

// Only a regular file of bounded size is read: a FIFO must not hang the call, a link to a device
// must not be read without end, a huge file must not fill the memory.
TEST(UndoHistoryStore, LoadReadsOnlyARegularFileOfBoundedSize) {
  {
    TestRepo repo;
    ASSERT_EQ(::mkfifo(history_of(repo).c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits until a writer comes, so the load runs on a thread
    // of its own and gets ten seconds.
    auto loading =
        std::async(std::launch::async, [&] { return load_undo_history_blocking(repo.str()); });
    // The future of std::async waits for its thread when destroyed, so leaving with the reader
    // still stuck would hang the test itself. Opening the write end without blocking releases a
    // reader waiting in open, and closing it gives that reader the end of the file.
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Let the stuck reader go before failing.
      ::close(::open(history_of(repo).c_str(), O_WRONLY | O_NONBLOCK));
      FAIL() << "loading a FIFO hung";
    }
    auto loaded = loading.get();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "the undo history's place holds something other than a file.");
    // Saving replaces it with the file.
    ASSERT_TRUE(save_undo_history_blocking(repo.str(), {entry("a", 1)}));
    // symlink_status doesn't follow links, so this holds only if a real file now stands at the
    // place itself.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(history_of(repo))));
  }
  {
    TestRepo repo;
    // Reading /dev/zero never comes to an end, so the refusal has to come from the kind of file
    // and not from what is read.
    fs::create_symlink("/dev/zero", history_of(repo));
    auto loaded = load_undo_history_blocking(repo.str());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "the undo history's place holds something other than a file.");
  }
  {
    TestRepo repo;
    write_file(history_of(repo), "[]");
    // One byte over the bound is the smallest size refused. The file grows by zero bytes, which
    // aren't valid JSON either, so the size message below shows that the size is judged before the
    // content.
    fs::resize_file(history_of(repo), kUndoHistoryFileBound + 1);
    auto loaded = load_undo_history_blocking(repo.str());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "the undo history is larger than 64 MiB.");
  }
}

// Nothing is saved that load would refuse: an action nested deeper than the reader accepts is
// refused before the file is touched, at any depth (no recursion on the way), and the deepest
// accepted action loads back.
TEST(UndoHistoryStore, SaveRefusesWhatLoadWouldRefuse) {
  TestRepo repo;
  // Counts the arrays themselves: nested(1) is [] and nested(3) is [[[]]]. It builds from the
  // inside out in a loop, so the depth costs no stack here.
  auto nested = [](std::size_t levels) {
    Json value = Json::array();
    for (std::size_t k = 1; k < levels; ++k) value = Json::array({std::move(value)});
    return value;
  };
  UndoHistoryEntry deepest = entry("deep", 1);
  // In the file the action also sits inside its entry and the list, so 125 levels of its own
  // become 127 there. The limit has to leave room for those two.
  deepest.action = nested(kMaxActionNesting);
  ASSERT_TRUE(save_undo_history_blocking(repo.str(), {deepest}));
  auto loaded = load_undo_history_blocking(repo.str());
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, std::vector<UndoHistoryEntry>{deepest});

  const std::string before = read_file(history_of(repo));
  UndoHistoryEntry too_deep = entry("deeper", 2);
  too_deep.action = nested(kMaxActionNesting + 1);
  // An acceptable entry comes first, so a save that wrote entries while still checking them would
  // change the file before reaching the bad one.
  auto saved = save_undo_history_blocking(repo.str(), {entry("a", 1), too_deep});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(),
            "recursion limit exceeded: an undo action nests at most 125 levels deep");
  EXPECT_EQ(read_file(history_of(repo)), before);
}

TEST(UndoHistoryStore, SymlinkAtTheFilesPlaceIsReplaced) {
  TestRepo repo;
  TempDir elsewhere;
  const fs::path target = elsewhere.path() / "precious.txt";
  write_file(target, "keep me");
  fs::create_symlink(target, history_of(repo));

  // Writing through the link would destroy the target's text. The save has to put a new file in
  // the link's place.
  ASSERT_TRUE(save_undo_history_blocking(repo.str(), {entry("a", 1)}));
  EXPECT_EQ(read_file(target), "keep me");
  EXPECT_FALSE(fs::is_symlink(history_of(repo)));
  auto loaded = load_undo_history_blocking(repo.str());
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, std::vector<UndoHistoryEntry>{entry("a", 1)});

  // A link placed at the lock's name is not followed either: the save fails instead.
  fs::remove(repo.path() / ".git" / "quarvel-undo-history.json.lock");
  // Nothing exists at this path, so a save that opened its lock through the link would create it.
  // That it's still missing afterwards shows the link wasn't followed.
  const fs::path lock_target = elsewhere.path() / "lock-target";
  fs::create_symlink(lock_target, repo.path() / ".git" / "quarvel-undo-history.json.lock");
  EXPECT_FALSE(save_undo_history_blocking(repo.str(), {}));
  EXPECT_FALSE(fs::exists(lock_target));
}

TEST(UndoHistoryStore, ParallelSavesLeaveOneWholeList) {
  TestRepo repo;
  constexpr int kSaves = 50;
  // The loaders and the saves read these lists by reference without a lock, so they must not
  // change once the first thread has started.
  std::vector<std::vector<UndoHistoryEntry>> lists(kSaves);
  // The id is k, so no two lists are equal even where lengths repeat: k = 0 and k = 20 both have
  // one entry, k = 19 has twenty.
  for (int k = 0; k < kSaves; ++k) {
    // Lists of different lengths, so a mix of two would show.
    for (int n = 0; n <= k % 20; ++n) lists[k].push_back(entry(std::to_string(k), n));
  }
  // Loads that run meanwhile see the old list or a new one whole, never a cut-off file.
  std::atomic<bool> saving{true};
  std::atomic<int> torn_loads{0};
  std::vector<std::thread> loaders;
  for (int k = 0; k < 4; ++k) {
    loaders.emplace_back([&] {
      while (saving) {
        auto loaded = load_undo_history_blocking(repo.str());
        // A failed load counts as torn too. An empty list doesn't, because until the first save
        // finishes there is no file.
        if (!loaded ||
            (!loaded->empty() && std::find(lists.begin(), lists.end(), *loaded) == lists.end())) {
          ++torn_loads;
        }
      }
    });
  }
  // The futures have to be kept: one from std::async waits when destroyed, so dropping each at
  // once would run the saves one after another.
  std::vector<std::future<Status>> saves;
  for (int k = 0; k < kSaves; ++k) {
    saves.push_back(std::async(
        std::launch::async, [&, k] { return save_undo_history_blocking(repo.str(), lists[k]); }));
  }
  for (auto& save : saves) {
    auto status = save.get();
    EXPECT_TRUE(status) << status.error();
  }
  // Cleared only after every save has answered, so the loaders run across the whole stretch. They
  // are joined before the count is read.
  saving = false;
  for (auto& loader : loaders) loader.join();
  EXPECT_EQ(torn_loads, 0);
  auto loaded = load_undo_history_blocking(repo.str());
  ASSERT_TRUE(loaded) << loaded.error();
  // Which save comes last isn't fixed, so any one of the lists will do, as long as it is whole.
  EXPECT_NE(std::find(lists.begin(), lists.end(), *loaded), lists.end());
  EXPECT_TRUE(leftovers_in(repo.path() / ".git").empty());
}

// ---- the two commands, through the dispatcher ---------------------------------------------------

struct Answer {
  // False for a command that rejected its arguments or failed, and for a name the dispatcher
  // doesn't know.
  bool resolved = false;
  // The result as JSON text when resolved, otherwise the error text.
  std::string text;
};

// Runs one command the way the page does and waits for its answer. The responder writes into a
// promise on this stack frame, which the final get() keeps alive until the answer is there. It may
// answer once only, since a second set_value throws, and a command that never answered would block
// here without end.
Answer call(Runtime& rt, const std::string& name, Json args) {
  std::promise<Answer> answer;
  auto future = answer.get_future();
  CommandResponder responder([&answer](bool ok, std::string text) {
    answer.set_value(Answer{ok, std::move(text)});
  });
  const AppHandle app(std::nullopt, testing::test_home().string());
  // With an unknown name nobody will call the responder, so waiting on the future would never
  // return.
  if (!invoke_handler(CommandCall{name, std::move(args), false, responder}, app, rt)) {
    return Answer{false, command_not_found(name)};
  }
  return future.get();
}

TEST(UndoHistoryCommands, SaveThenLoad) {
  Runtime rt(2);
  TestRepo repo;
  auto answer = call(rt, "load_undo_history", {{"repoPath", repo.str()}});
  EXPECT_TRUE(answer.resolved);
  EXPECT_EQ(answer.text, "[]");

  // An entry may come as an object or as an array of its five values in field order. The times
  // cover a negative number and the largest 64-bit one, and the unknown `note` must not reach the
  // file.
  answer = call(rt, "save_undo_history", Json::parse(R"({"entries":[
                  {"id":"a","kind":"commit","action":{"targetHash":"abc1234","kind":"commit"},
                   "label":"undo commit","timestamp_ms":-5,"note":"dropped"},
                  ["b","reset",null,"undo reset",9223372036854775807]],
                  "repoPath":")" + repo.str() + "\"}"));
  EXPECT_TRUE(answer.resolved) << answer.text;
  EXPECT_EQ(answer.text, "null");

  // An argument the command doesn't know is ignored.
  answer = call(rt, "load_undo_history", {{"repoPath", repo.str()}, {"extra", 1}});
  EXPECT_TRUE(answer.resolved) << answer.text;
  // Both entries come back as objects with their fields in one fixed order. The keys inside the
  // action come back sorted: `kind` stands before `targetHash`, though it was sent after it.
  EXPECT_EQ(answer.text,
            R"([{"id":"a","kind":"commit","action":{"kind":"commit","targetHash":"abc1234"},)"
            R"("label":"undo commit","timestamp_ms":-5},)"
            R"({"id":"b","kind":"reset","action":null,"label":"undo reset",)"
            R"("timestamp_ms":9223372036854775807}])");

  ASSERT_TRUE(call(rt, "save_undo_history", {{"repoPath", repo.str()}, {"entries", Json::array()}})
                  .resolved);
  EXPECT_EQ(read_file(history_of(repo)), "[]");

  // A malformed file is the load's rejection.
  write_file(history_of(repo), "[1]");
  answer = call(rt, "load_undo_history", {{"repoPath", repo.str()}});
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.text,
            "invalid type: integer `1`, expected struct UndoHistoryEntry at line 1 column 2");
}

// Through the command, as the page would send it: tens of thousands of levels are refused as the
// argument's detail, without a crash and without a file.
TEST(UndoHistoryCommands, ADeeplyNestedActionIsRefusedWithoutACrash) {
  Runtime rt(2);
  TestRepo repo;
  // 126 is the first depth over the limit of 125, and 50000 is deep enough to show any step that
  // recurses once per level.
  for (std::size_t levels : {std::size_t{126}, std::size_t{50000}}) {
    const std::string action = std::string(levels, '[') + std::string(levels, ']');
    auto answer = call(rt, "save_undo_history",
                       Json::parse(R"({"repoPath":")" + repo.str() +
                                   R"(","entries":[{"id":"a","kind":"k","action":)" + action +
                                   R"(,"label":"l","timestamp_ms":1}]})"));
    EXPECT_FALSE(answer.resolved) << levels;
    EXPECT_EQ(answer.text,
              "invalid args `entries` for command `save_undo_history`: recursion limit exceeded: "
              "an undo action nests at most 125 levels deep");
  }
  EXPECT_FALSE(fs::exists(history_of(repo)));
}

TEST(UndoHistoryCommands, RefusedArgumentsLeaveTheFileAlone) {
  Runtime rt(2);
  TestRepo repo;
  // No case in the table holds an empty list, so a refused save that wrote anyway would change
  // this text.
  write_file(history_of(repo), "[]");
  const std::string path = repo.str();
  struct Case {
    Json args;
    const char* error;
  };
  // The first problem found is the one reported. The first case also has a null `entries`, but the
  // missing `repoPath` is named; the entry with `id` 5 also lacks its label, but the wrong type is
  // named. A null `entries` isn't a missing one, and the array form takes exactly five values, so
  // four and six both fail.
  const Case cases[] = {
      {{{"entries", nullptr}},
       "invalid args `repoPath` for command `save_undo_history`: command save_undo_history "
       "missing required key repoPath"},
      {{{"repoPath", path}},
       "invalid args `entries` for command `save_undo_history`: command save_undo_history "
       "missing required key entries"},
      {{{"repoPath", path}, {"entries", nullptr}},
       "invalid args `entries` for command `save_undo_history`: invalid type: null, expected a "
       "sequence"},
      {{{"repoPath", path},
        {"entries", Json::parse(R"([{"id":"a","kind":"k","action":null,"timestamp_ms":1}])")}},
       "invalid args `entries` for command `save_undo_history`: missing field `label`"},
      {{{"repoPath", path},
        {"entries", Json::parse(R"([{"id":5,"kind":"k","action":null,"timestamp_ms":1}])")}},
       "invalid args `entries` for command `save_undo_history`: invalid type: integer `5`, "
       "expected a string"},
      {{{"repoPath", path}, {"entries", Json::parse(R"([["a","k",null,"l"]])")}},
       "invalid args `entries` for command `save_undo_history`: invalid length 4, expected "
       "struct UndoHistoryEntry with 5 elements"},
      {{{"repoPath", path}, {"entries", Json::parse(R"([["a","k",null,"l",1,2]])")}},
       "invalid args `entries` for command `save_undo_history`: invalid length 6, expected "
       "fewer elements in array"},
      {{{"repoPath", path}, {"entries", Json::parse(R"([["a","k",null,"l",1.5]])")}},
       "invalid args `entries` for command `save_undo_history`: invalid type: floating point "
       "`1.5`, expected i64"},
  };
  for (const auto& c : cases) {
    auto answer = call(rt, "save_undo_history", c.args);
    EXPECT_FALSE(answer.resolved) << c.args.dump();
    EXPECT_EQ(answer.text, c.error) << c.args.dump();
  }
  EXPECT_EQ(read_file(history_of(repo)), "[]");

  auto answer = call(rt, "load_undo_history", {{"repoPath", 5}});
  EXPECT_EQ(answer.text,
            "invalid args `repoPath` for command `load_undo_history`: invalid type: integer `5`, "
            "expected a string");
  // These arguments have the right types, so the refusal comes from the path check and its text
  // has no "invalid args" in front.
  answer = call(rt, "save_undo_history", {{"repoPath", "relative"}, {"entries", Json::array()}});
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.text, "the repository folder must be an absolute path.");
}

}  // namespace
}  // namespace quarvel
