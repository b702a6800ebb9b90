// What the action hooks' tests share: a repository record, results in both forms, and responders that log.
import type { CommitGraph, GitResult, RepoInfo } from "../commands/records";
import type { Reply, Responder } from "./bridge";

export const GRAPH: CommitGraph = { laneCount: 1, hasMore: false, commits: [], edges: [] };

export function repoAt(path: string): RepoInfo {
  return { name: path.split("/").pop() ?? path, path, currentBranch: "main" };
}

export function gitResult(overrides: Partial<GitResult> = {}): GitResult {
  return {
    success: true,
    authError: false,
    networkError: false,
    conflict: false,
    nonFastForward: false,
    rawStderr: null,
    data: {},
    command: "git something",
    ...overrides,
  };
}

/** A result as the native side writes it. */
export function wireResult(overrides: Record<string, unknown> = {}) {
  return {
    success: true,
    auth_error: false,
    network_error: false,
    conflict: false,
    non_fast_forward: false,
    raw_stderr: null,
    data: {},
    command: "git something",
    ...overrides,
  };
}

/** Responders that also note each command in `log` when it is called, for checking the order of calls. */
export function logged(log: string[], responders: Record<string, unknown>): Record<string, Reply> {
  const out: Record<string, Reply> = {};
  for (const [cmd, reply] of Object.entries(responders)) {
    out[cmd] = (args: Record<string, unknown>) => {
      log.push(`call ${cmd}`);
      return typeof reply === "function" ? (reply as Responder)(args) : reply;
    };
  }
  return out;
}
