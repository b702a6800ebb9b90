#include "git/commands/results.h"

#include <array>

#include "git/commands/result_data.h"
#include "git/runner.h"
#include "util/text.h"

namespace quarvel {

GitResult git_result_ok(std::string command, Json data) {
  GitResult r;
  r.outcome = GitOutcome::success;
  r.data = data.is_object() ? std::move(data) : Json::object();
  r.command = std::move(command);
  return r;
}

GitResult git_result_failed(std::string command, std::string text) {
  GitResult r;
  r.raw_stderr = std::move(text);
  r.command = std::move(command);
  return r;
}

GitResult git_result_conflict(std::string command, std::string branch,
                              const std::vector<std::string>& files) {
  GitResult r;
  r.outcome = GitOutcome::conflict;
  r.data = to_json(ConflictStop{std::move(branch), files, std::nullopt});
  r.command = std::move(command);
  return r;
}

GitResult git_result_conflict_with_target(std::string command, std::string branch,
                                          std::string target,
                                          const std::vector<std::string>& files) {
  GitResult r;
  r.outcome = GitOutcome::conflict;
  r.data = to_json(ConflictStop{std::move(branch), files, std::move(target)});
  r.command = std::move(command);
  return r;
}

void write_json(JsonOut& out, const GitResult& r) {
  out.begin_object()
      .member("success", r.outcome == GitOutcome::success)
      .member("auth_error", r.outcome == GitOutcome::auth_error)
      .member("network_error", r.outcome == GitOutcome::network_error)
      .member("conflict", r.outcome == GitOutcome::conflict)
      .member("non_fast_forward", r.outcome == GitOutcome::non_fast_forward)
      .key("raw_stderr")
      .opt_str(r.raw_stderr)
      .key("data")
      .value(r.data)
      .member("command", r.command)
      .end_object();
}

std::string serialize_git_result(const GitResult& result) {
  JsonOut out;
  write_json(out, result);
  return out.take();
}

namespace {

constexpr std::array<std::string_view, 8> kAuthErrorPhrases = {
    "authentication failed",        "could not read username",
    "could not read password",      "permission denied (publickey)",
    "invalid username or password", "terminal prompts disabled",
    "fatal: authentication",        "403",
};

constexpr std::array<std::string_view, 13> kNetworkErrorPhrases = {
    "timed out",
    "could not resolve host",
    "connection refused",
    "network is unreachable",
    "could not read from remote repository",
    // The http(s) transport's (curl's) own words: a closed port or a host that cannot be reached
    // ("Failed to connect to example.com port 443 after 3 ms: Couldn't connect to server"), a name
    // or a proxy that cannot be resolved, and its time-outs ("Timeout was reached", "Operation too
    // slow" once http.lowSpeedTime runs out, "Connection timed out after ..." above).
    "couldn't connect to server",
    "failed to connect to",
    "no route to host",
    "host is unreachable",
    "couldn't resolve host",
    "could not resolve proxy",
    "timeout was reached",
    "operation too slow",
};

// A character that continues a word or a path: a "403" next to one is part of a longer name (a
// folder such as /tmp/t12403-1, a hash, a URL's path), not the status a server answered.
bool continues_word(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '/' || c == '.' || c == '-' ||
         c == '_' || c == '~';
}

// Whether the lower-case text holds the phrase; a phrase that is a number counts only where it
// stands as a word of its own.
bool holds_phrase(std::string_view lower, std::string_view phrase) {
  const bool number =
      !phrase.empty() && phrase.find_first_not_of("0123456789") == std::string::npos;
  for (std::size_t at = lower.find(phrase); at != std::string_view::npos;
       at = lower.find(phrase, at + 1)) {
    if (!number) return true;
    const std::size_t end = at + phrase.size();
    if ((at == 0 || !continues_word(lower[at - 1])) &&
        (end == lower.size() || !continues_word(lower[end]))) {
      return true;
    }
  }
  return false;
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& phrases) {
  const std::string lower = to_lower_ascii(text);
  for (auto phrase : phrases) {
    if (holds_phrase(lower, phrase)) return true;
  }
  return false;
}

}  // namespace

bool is_auth_error(std::string_view text) { return contains_any(text, kAuthErrorPhrases); }
bool is_network_error(std::string_view text) { return contains_any(text, kNetworkErrorPhrases); }

GitResult classify_network_failure(std::string_view repo_path, std::string command,
                                   std::string_view error_text, std::string_view remote) {
  GitResult r;
  r.command = std::move(command);
  if (is_auth_error(error_text)) {
    r.outcome = GitOutcome::auth_error;
    r.data = to_json(RemoteNamed{std::string(remote)});
    return r;
  }
  if (is_network_error(error_text)) {
    r.outcome = GitOutcome::network_error;
    r.data = to_json(RemoteNamed{std::string(remote)});
    return r;
  }
  const std::string lower = to_lower_ascii(error_text);
  if (lower.find("[rejected]") != std::string::npos &&
      (lower.find("non-fast-forward") != std::string::npos ||
       lower.find("fetch first") != std::string::npos)) {
    r.outcome = GitOutcome::non_fast_forward;
    r.data = to_json(RemoteRewound{std::string(remote), is_rewound(repo_path, remote)});
    return r;
  }
  r.raw_stderr = std::string(error_text);
  return r;
}

bool is_rewound(std::string_view repo_path, std::string_view remote) {
  auto parts = split_once(remote, "/");
  if (!parts) return false;
  const std::string name(parts->first);
  const std::string branch(parts->second);
  // The remote's name comes from the repository's configuration: it must not read as an option.
  const Args ask = {"ls-remote", "--exit-code", "--end-of-options", name, "refs/heads/" + branch};
  auto remote_tip = run_git(repo_path, ask, std::nullopt, NETWORK_GIT_TIMEOUT_SECS);
  if (!remote_tip || !remote_tip->success) return false;
  std::string_view text = trim(remote_tip->std_out);
  const std::size_t end = text.find_first_of(" \t\r\n");
  const std::string_view word = trim(text.substr(0, end));
  if (word.empty()) return false;
  auto reflog = run_git(repo_path, {"reflog", "show", "--format=%H", "HEAD"});
  if (!reflog || !reflog->success) return false;
  for (auto line : split_lines(reflog->std_out)) {
    if (trim(line) == word) return true;
  }
  return false;
}

std::string short_hash(std::string_view text) { return std::string(first_chars(trim(text), 7)); }

Expected<std::uint32_t> count_commits(std::string_view repo_path, std::string_view range) {
  auto out = must_succeed(run_git(repo_path, {"rev-list", "--count", std::string(range)}));
  if (!out) return std::move(out).take_error();
  return parse_count(trim(out->std_out));
}

std::optional<std::string> head_upstream(std::string_view repo_path) {
  // The full name, cut by hand: git's short form of it is only unambiguous among all refs, so a tag
  // or branch named "origin/main" would make it "remotes/origin/main".
  auto out = run_git(repo_path, {"rev-parse", "--symbolic-full-name", "@{u}"});
  if (!out || !out->success) return std::nullopt;
  std::string_view ref = trim(out->std_out);
  if (ref.empty()) return std::nullopt;
  for (std::string_view prefix : {"refs/remotes/", "refs/heads/"}) {
    if (ref.starts_with(prefix)) {
      ref.remove_prefix(prefix.size());
      break;
    }
  }
  return std::string(ref);
}

}  // namespace quarvel
