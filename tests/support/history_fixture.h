// Test support for the history-changing commands: an editor that leaves a mark if git ever runs it,
// and a bare repository with clones as the remote.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/git_fixture.h"
#include "support/loopback.h"

namespace quarvel::testing {

// Points GIT_EDITOR (for this process and its children) and the repository's core.editor at
// scripts that each leave a file behind when run. Restores GIT_EDITOR when it goes.
class EditorTrap {
 public:
  explicit EditorTrap(const TestRepo& repo);
  ~EditorTrap();
  EditorTrap(const EditorTrap&) = delete;
  EditorTrap& operator=(const EditorTrap&) = delete;
  // Whether either editor ran.
  bool fired() const;

 private:
  TempDir dir_;
  bool had_old_ = false;
  std::string old_;
};

// A bare repository on disk and two working clones of it, both on main with origin/main as upstream
// and one shared first commit (base.txt).
struct RemoteSet {
  RemoteSet();
  TestRepo bare{true};
  TestRepo a;
  TestRepo b;
  // Makes a commit in the clone and pushes it to origin's current branch.
  std::string commit_and_push(const TestRepo& clone, const std::string& file,
                              const std::string& content, const std::string& message) const;
};

// Prepends a folder holding the given programs (name, script) to PATH for one scope.
class ProgramsOnPath {
 public:
  explicit ProgramsOnPath(const std::vector<std::pair<std::string, std::string>>& programs);
  ~ProgramsOnPath();

 private:
  TempDir dir_;
  std::string old_path_;
};

}  // namespace quarvel::testing
