// The common outcome of history-changing commands, and the small queries those commands share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_out.h"
#include "util/expected.h"

namespace quarvel {

// How a history-changing command ended. A plain failure carries its text in raw_stderr.
enum class GitOutcome {
  failed,
  success,
  auth_error,
  network_error,
  conflict,
  non_fast_forward,
};

// Outside, the outcome is five flags of which at most one is true. `data` is an object; its keys are
// written in ascending byte order (nlohmann::json keeps object keys sorted).
struct GitResult {
  GitOutcome outcome = GitOutcome::failed;
  std::optional<std::string> raw_stderr;
  Json data = Json::object();
  std::string command;
};

GitResult git_result_ok(std::string command, Json data);
// Plain failure; raw_stderr holds the text unchanged.
GitResult git_result_failed(std::string command, std::string text);
GitResult git_result_conflict(std::string command, std::string branch,
                              const std::vector<std::string>& files);
GitResult git_result_conflict_with_target(std::string command, std::string branch,
                                          std::string target,
                                          const std::vector<std::string>& files);

void write_json(JsonOut& out, const GitResult& result);
std::string serialize_git_result(const GitResult& result);

bool is_auth_error(std::string_view text);
bool is_network_error(std::string_view text);

// Classifies a failed pull or push: authentication, network, rejected non-fast-forward (with the
// rewound test), or a plain failure. Never fails.
GitResult classify_network_failure(std::string_view repo_path, std::string command,
                                   std::string_view error_text, std::string_view remote);

// Whether the remote branch's tip is a commit the local HEAD once pointed to. Every failure is false.
bool is_rewound(std::string_view repo_path, std::string_view remote);

// Trimmed, then the first 7 characters.
std::string short_hash(std::string_view text);

// `git rev-list --count <range>`; a failing run gives git's stderr as the error; unreadable output is 0.
Expected<std::uint32_t> count_commits(std::string_view repo_path, std::string_view range);

// The current branch's upstream (such as origin/main), or none.
std::optional<std::string> head_upstream(std::string_view repo_path);

}  // namespace quarvel
