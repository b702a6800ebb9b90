/*
 * Stateless tests on text bound for git: the first failing test decides the error, and a value
 * that passes yields ok_status() without being altered or normalized.
 */
#include "git/safety.h"

#include <filesystem>

namespace quarvel {

Status refuse_option_like(std::string_view value, std::string_view what) {
  if (!value.empty() && value.front() == '-') {
    return make_error(std::string(what) + " can't start with \"-\".");
  }
  return ok_status();
}

Status refuse_nul(std::string_view value, std::string_view what) {
  if (value.find('\0') != std::string_view::npos) {
    return make_error(std::string(what) + " can't contain a NUL character.");
  }
  return ok_status();
}

Status check_repo_path(std::string_view repo_path) {
  // is_absolute() alone would pass "/a\0b", since it looks only at how the path begins.
  if (auto nul = refuse_nul(repo_path, "the repository folder"); !nul) return nul;
  if (repo_path.empty()) return make_error("no repository folder was given.");
  if (!std::filesystem::path(repo_path).is_absolute()) {
    return make_error("the repository folder must be an absolute path.");
  }
  return ok_status();
}

}  // namespace quarvel
