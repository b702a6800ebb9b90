/*
 * Fixtures that surround git commands with scripts, environment variables and remotes. Two of them
 * write shell scripts into a temporary folder and change a variable that child processes inherit.
 * Each saves the value it found, so nested scopes must end in reverse order for the right one to
 * come back. The third wires a bare repository and two clones together through real pushes and
 * fetches.
 */
#include "support/history_fixture.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace quarvel::testing {
namespace {

void write_script(const fs::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

}  // namespace

EditorTrap::EditorTrap(const TestRepo& repo) {
  const fs::path env_editor = dir_.path() / "env-editor";
  const fs::path config_editor = dir_.path() / "config-editor";
  write_script(env_editor, "touch '" + (dir_.path() / "env-editor-ran").string() + "'\n");
  write_script(config_editor, "touch '" + (dir_.path() / "config-editor-ran").string() + "'\n");
  repo.git({"config", "core.editor", config_editor.string()});
  // The old value is copied before setenv, which may invalidate the pointer getenv returned.
  // had_old_ keeps a variable set to empty apart from one that was not set.
  if (const char* old = std::getenv("GIT_EDITOR")) {
    had_old_ = true;
    old_ = old;
  }
  ::setenv("GIT_EDITOR", env_editor.c_str(), 1);
}

EditorTrap::~EditorTrap() {
  if (had_old_) {
    ::setenv("GIT_EDITOR", old_.c_str(), 1);
  } else {
    ::unsetenv("GIT_EDITOR");
  }
}

bool EditorTrap::fired() const {
  return fs::exists(dir_.path() / "env-editor-ran") ||
         fs::exists(dir_.path() / "config-editor-ran");
}

RemoteSet::RemoteSet() {
  a.git({"remote", "add", "origin", bare.str()});
  a.commit_file("base.txt", "base\n", "base");
  // This push must come before b's fetch: b's checkout of main needs origin/main to exist.
  a.git({"push", "-q", "-u", "origin", "main"});
  b.git({"remote", "add", "origin", bare.str()});
  b.git({"fetch", "-q", "origin"});
  b.git({"checkout", "-q", "-B", "main", "--track", "origin/main"});
}

std::string RemoteSet::commit_and_push(const TestRepo& clone, const std::string& file,
                                       const std::string& content,
                                       const std::string& message) const {
  const std::string head = clone.commit_file(file, content, message);
  // Git refuses this push, and so fails the test, when origin's branch has commits this clone
  // lacks.
  clone.git({"push", "-q", "origin", "HEAD"});
  return head;
}

ProgramsOnPath::ProgramsOnPath(const std::vector<std::pair<std::string, std::string>>& programs) {
  for (const auto& [name, script] : programs) write_script(dir_.path() / name, script);
  const char* old = std::getenv("PATH");
  old_path_ = old ? old : "";
  const std::string path = dir_.str() + ":" + old_path_;
  ::setenv("PATH", path.c_str(), 1);
}

ProgramsOnPath::~ProgramsOnPath() { ::setenv("PATH", old_path_.c_str(), 1); }

}  // namespace quarvel::testing
