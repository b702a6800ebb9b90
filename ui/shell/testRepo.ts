// Answers of a small repository for the frame's tests, in the native side's wire form.
import type { Reply } from "../test/bridge";

export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const HEAD_HASH = "a1b2c3d4e5f60718293a4b5c6d7e8f9012345678";
export const PARENT_HASH = "0f1e2d3c4b5a69788796a5b4c3d2e1f001234567";

export function repoInfoWire(path: string, branch = "main") {
  return { name: path.split("/").pop() ?? path, path, current_branch: branch };
}

export function graphWire(subject = "add the readme", hasMore = false) {
  return {
    commits: [
      {
        hash: HEAD_HASH,
        parents: [PARENT_HASH],
        author: "Ada",
        date: "2 minutes ago",
        message: subject,
        refs: ["HEAD -> main", "origin/main"],
        lane: 0,
        row: 0,
        on_remote: true,
      },
      {
        hash: PARENT_HASH,
        parents: [],
        author: "Ada",
        date: "3 days ago",
        message: "first",
        refs: [],
        lane: 0,
        row: 1,
        on_remote: true,
      },
    ],
    edges: [{ from: HEAD_HASH, to: PARENT_HASH, from_lane: 0, from_row: 0, to_lane: 0, to_row: 1 }],
    lane_count: 1,
    has_more: hasMore,
    warning: null,
  };
}

export function branchesWire(current = "main") {
  return [
    { name: current, is_current: true, upstream: `origin/${current}`, ahead: 0, behind: 0, upstream_gone: false },
  ];
}

/** Every query the frame makes of an open repository, answered for a repository at any path. */
export function repoResponders(overrides: Record<string, Reply> = {}): Record<string, Reply> {
  return {
    check_git_available: { available: true, version: "git version 2.39.5" },
    open_repo: (args) => repoInfoWire(String(args.path)),
    repo_fingerprint: "fp-1",
    commit_graph: graphWire(),
    status: [{ path: "notes.txt", staged: false, status_label: "modified", path_lossy: false }],
    list_branches: branchesWire(),
    list_stashes: [],
    check_git_identity: { name: "Ada", email: "ada@example.com" },
    check_tour_offered: true,
    load_undo_history: [],
    ...overrides,
  };
}
