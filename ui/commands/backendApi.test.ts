import { describe, expect, it } from "vitest";
import { installBridge, type Reply } from "../test/bridge";
import { backendApi, PICK_FOLDER_TITLE } from "./backendApi";
import { callCommand } from "./commandMap";
import { toGitResult, type GitResult, type GitResultWire, type UndoHistoryEntry } from "./records";

// ---- Wire samples as the native side writes them, each with a field the page form must drop ----------------

const resultWire: GitResultWire & { extra: string } = {
  success: true,
  auth_error: false,
  network_error: true,
  conflict: false,
  non_fast_forward: true,
  raw_stderr: "hint: pull first",
  data: { remote: "origin/main", commits: 2, hadUpstream: true },
  command: "git push",
  extra: "dropped",
};
const resultPage: GitResult = {
  success: true,
  authError: false,
  networkError: true,
  conflict: false,
  nonFastForward: true,
  rawStderr: "hint: pull first",
  data: { remote: "origin/main", commits: 2, hadUpstream: true },
  command: "git push",
};

const repoWire = { name: "app", path: "/src/app", current_branch: "main", extra: 1 };
const repoPage = { name: "app", path: "/src/app", currentBranch: "main" };

const graphWire = {
  lane_count: 2,
  has_more: true,
  warning: null,
  commits: [
    {
      hash: "f4a9c21aa",
      parents: ["8e21bd4bb"],
      author: "you",
      date: "2h ago",
      message: "add login",
      refs: ["HEAD -> main"],
      lane: 0,
      row: 0,
      on_remote: false,
      extra: true,
    },
  ],
  edges: [{ from: "f4a9c21aa", to: "8e21bd4bb", from_lane: 0, from_row: 0, to_lane: 1, to_row: 1, extra: 0 }],
  extra: "x",
};
const graphPage = {
  laneCount: 2,
  hasMore: true,
  commits: [
    {
      hash: "f4a9c21aa",
      parents: ["8e21bd4bb"],
      author: "you",
      date: "2h ago",
      message: "add login",
      refs: ["HEAD -> main"],
      lane: 0,
      row: 0,
      onRemote: false,
    },
  ],
  edges: [{ from: "f4a9c21aa", to: "8e21bd4bb", fromLane: 0, fromRow: 0, toLane: 1, toRow: 1 }],
};

const undoWire = [
  {
    id: "u1",
    kind: "commit",
    action: { kind: "commit", targetHash: "abc1234" },
    label: "undo commit",
    timestamp_ms: 1700000000123,
  },
];
const undoPage: UndoHistoryEntry[] = [
  {
    id: "u1",
    kind: "commit",
    action: { kind: "commit", targetHash: "abc1234" },
    label: "undo commit",
    timestampMs: 1700000000123,
  },
];

const R = "/src/app";

interface Row {
  fn: keyof typeof backendApi;
  call: () => Promise<unknown>;
  cmd: string;
  args: Record<string, unknown>;
  answer: unknown;
  expected: unknown;
}

const gitResultRow = (fn: Row["fn"], call: Row["call"], cmd: string, args: Row["args"]): Row => ({
  fn,
  call,
  cmd,
  args,
  answer: resultWire,
  expected: resultPage,
});
const noValueRow = (fn: Row["fn"], call: Row["call"], cmd: string, args: Row["args"]): Row => ({
  fn,
  call,
  cmd,
  args,
  answer: null,
  expected: undefined,
});
const lines = [0, 3, 4];
const hunk = "@@ -1,2 +1,2 @@\n-a\n+b\n c";

const rows: Row[] = [
  // Answering a GitResult
  gitResultRow("pull", () => backendApi.pull(R), "pull", { repoPath: R }),
  gitResultRow("push", () => backendApi.push(R), "push", { repoPath: R }),
  gitResultRow("forcePush", () => backendApi.forcePush(R), "force_push", { repoPath: R }),
  gitResultRow("stash", () => backendApi.stash(R, "wip", ["a.txt"]), "stash", {
    repoPath: R,
    message: "wip",
    paths: ["a.txt"],
  }),
  gitResultRow("commit", () => backendApi.commit(R, "  fix it \n"), "commit", { repoPath: R, message: "  fix it \n" }),
  gitResultRow("switchBranch", () => backendApi.switchBranch(R, "dev"), "switch_branch", {
    repoPath: R,
    branch: "dev",
  }),
  gitResultRow("createBranch", () => backendApi.createBranch(R, "feat", "main"), "create_branch", {
    repoPath: R,
    name: "feat",
    startPoint: "main",
  }),
  gitResultRow("revertToCommit", () => backendApi.revertToCommit(R, "abc1234"), "revert_to_commit", {
    repoPath: R,
    target: "abc1234",
  }),
  gitResultRow("stashPop", () => backendApi.stashPop(R), "stash_pop", { repoPath: R }),
  gitResultRow("applyStash", () => backendApi.applyStash(R, "stash@{1}"), "apply_stash", {
    repoPath: R,
    stashRef: "stash@{1}",
  }),
  gitResultRow("popStash", () => backendApi.popStash(R, "stash@{1}"), "pop_stash", {
    repoPath: R,
    stashRef: "stash@{1}",
  }),
  gitResultRow("dropStash", () => backendApi.dropStash(R, "stash@{1}"), "drop_stash", {
    repoPath: R,
    stashRef: "stash@{1}",
  }),
  gitResultRow("uncommitTo", () => backendApi.uncommitTo(R, "abc1234"), "uncommit_to", {
    repoPath: R,
    targetHash: "abc1234",
  }),
  gitResultRow("hardResetTo", () => backendApi.hardResetTo(R, "abc1234"), "hard_reset_to", {
    repoPath: R,
    targetHash: "abc1234",
  }),
  gitResultRow("undoCreateBranch", () => backendApi.undoCreateBranch(R, "feat", "main"), "undo_create_branch", {
    repoPath: R,
    name: "feat",
    startPoint: "main",
  }),
  gitResultRow("mergeBranch", () => backendApi.mergeBranch(R, "dev"), "merge_branch", { repoPath: R, target: "dev" }),
  gitResultRow("continueMerge", () => backendApi.continueMerge(R), "continue_merge", { repoPath: R }),
  gitResultRow("rebaseBranch", () => backendApi.rebaseBranch(R, "main"), "rebase_branch", {
    repoPath: R,
    target: "main",
  }),
  gitResultRow("continueRebase", () => backendApi.continueRebase(R), "continue_rebase", { repoPath: R }),
  gitResultRow("continueRevert", () => backendApi.continueRevert(R), "continue_revert", { repoPath: R }),
  gitResultRow("resetToCommit", () => backendApi.resetToCommit(R, "abc1234", "mixed"), "reset_to_commit", {
    repoPath: R,
    targetHash: "abc1234",
    mode: "mixed",
  }),
  gitResultRow(
    "runUndo",
    () => backendApi.runUndo(R, { kind: "stash", stashCommit: "f".repeat(40) }, "S1"),
    "run_undo",
    {
      repoPath: R,
      action: { kind: "stash", stashCommit: "f".repeat(40) },
      expectedState: "S1",
    },
  ),

  // Answering a mapped record or list
  {
    fn: "openRepo",
    call: () => backendApi.openRepo(R),
    cmd: "open_repo",
    args: { path: R },
    answer: repoWire,
    expected: repoPage,
  },
  {
    fn: "initRepo",
    call: () => backendApi.initRepo(R, null),
    cmd: "init_repo",
    args: { path: R, remoteUrl: null },
    answer: repoWire,
    expected: repoPage,
  },
  {
    fn: "cloneRepo",
    call: () => backendApi.cloneRepo("git@example.com:you/repo.git", "/src"),
    cmd: "clone_repo",
    args: { url: "git@example.com:you/repo.git", destinationDir: "/src" },
    answer: repoWire,
    expected: repoPage,
  },
  {
    fn: "status",
    call: () => backendApi.status(R),
    cmd: "status",
    args: { repoPath: R },
    answer: [
      { path: "b.txt", staged: true, status_label: "modified", path_lossy: false, extra: 1 },
      { path: "a b.txt", staged: false, status_label: "untracked", path_lossy: true },
    ],
    expected: [
      { path: "b.txt", staged: true, statusLabel: "modified", pathLossy: false },
      { path: "a b.txt", staged: false, statusLabel: "untracked", pathLossy: true },
    ],
  },
  {
    fn: "listBranches",
    call: () => backendApi.listBranches(R),
    cmd: "list_branches",
    args: { repoPath: R },
    answer: [
      { name: "main", is_current: true, upstream: "origin/main", ahead: 1, behind: 2, upstream_gone: false },
      { name: "dev", is_current: false, upstream: null, ahead: 0, behind: 0, upstream_gone: false, extra: "x" },
      { name: "old", is_current: false, upstream: "origin/old", ahead: 0, behind: 0, upstream_gone: true },
    ],
    expected: [
      { name: "main", isCurrent: true, upstream: "origin/main", ahead: 1, behind: 2, upstreamGone: false },
      { name: "dev", isCurrent: false, upstream: null, ahead: 0, behind: 0, upstreamGone: false },
      { name: "old", isCurrent: false, upstream: "origin/old", ahead: 0, behind: 0, upstreamGone: true },
    ],
  },
  {
    fn: "commitGraph",
    call: () => backendApi.commitGraph(R, 60),
    cmd: "commit_graph",
    args: { repoPath: R, limit: 60 },
    answer: graphWire,
    expected: graphPage,
  },
  {
    fn: "listStashes",
    call: () => backendApi.listStashes(R),
    cmd: "list_stashes",
    args: { repoPath: R },
    answer: [
      { stash_ref: "stash@{0}", message: "wip", branch: "main", date: "1 hour ago" },
      { stash_ref: "stash@{1}", message: "old", branch: null, date: "2 days ago" },
      { stash_ref: "stash@{2}", message: "older", date: "3 days ago" },
    ],
    expected: [
      { stashRef: "stash@{0}", message: "wip", branch: "main", date: "1 hour ago" },
      { stashRef: "stash@{1}", message: "old", branch: null, date: "2 days ago" },
      { stashRef: "stash@{2}", message: "older", branch: null, date: "3 days ago" },
    ],
  },
  {
    fn: "fileHunks",
    call: () => backendApi.fileHunks(R, "a.txt"),
    cmd: "file_hunks",
    args: { repoPath: R, path: "a.txt" },
    answer: {
      hunks: ["@@ -1 +1 @@\n-a\n+b"],
      whole_file_only: true,
      staged: true,
      whole_file_reason: "type_change",
      new_file: false,
    },
    expected: {
      hunks: ["@@ -1 +1 @@\n-a\n+b"],
      wholeFileOnly: true,
      staged: true,
      wholeFileReason: "type_change",
      newFile: false,
    },
  },
  {
    fn: "loadUndoHistory",
    call: () => backendApi.loadUndoHistory(R),
    cmd: "load_undo_history",
    args: { repoPath: R },
    answer: undoWire,
    expected: undoPage,
  },
  {
    fn: "undoPreflight",
    call: () => backendApi.undoPreflight(R, [{ kind: "commit", targetHash: "abc1234" }]),
    cmd: "undo_preflight",
    args: { repoPath: R, actions: [{ kind: "commit", targetHash: "abc1234" }] },
    answer: [
      {
        status: "changed",
        reason: "",
        recorded: true,
        branch: "main",
        commits: [{ hash: "1".repeat(40), subject: "merge feature", extra: "dropped" }],
        commit_count: 1,
        already_pushed_count: 1,
        merges: 0,
        stash_ref: "",
        stash_message: "",
        state: "S1",
        extra: "dropped",
      },
    ],
    expected: [
      {
        status: "changed",
        reason: "",
        recorded: true,
        branch: "main",
        commits: [{ hash: "1".repeat(40), subject: "merge feature" }],
        commitCount: 1,
        alreadyPushedCount: 1,
        merges: 0,
        stashRef: "",
        stashMessage: "",
        state: "S1",
      },
    ],
  },
  {
    fn: "mergePreview",
    call: () => backendApi.mergePreview(R, "dev"),
    cmd: "merge_preview",
    args: { repoPath: R, target: "dev" },
    answer: { outcome: "conflict", commits: 3, files: ["a.txt"], current_branch: "main" },
    expected: { outcome: "conflict", commits: 3, files: ["a.txt"], currentBranch: "main" },
  },
  {
    fn: "rebasePreflight",
    call: () => backendApi.rebasePreflight(R, "main"),
    cmd: "rebase_preflight",
    args: { repoPath: R, target: "main" },
    answer: {
      current_branch: "dev",
      target: "main",
      total_commits: 4,
      already_pushed_count: 1,
      has_upstream: true,
      upstream: "origin/dev",
    },
    expected: {
      currentBranch: "dev",
      target: "main",
      totalCommits: 4,
      alreadyPushedCount: 1,
      hasUpstream: true,
      upstream: "origin/dev",
    },
  },
  {
    fn: "rebaseStatus",
    call: () => backendApi.rebaseStatus(R),
    cmd: "rebase_status",
    args: { repoPath: R },
    answer: { in_progress: true, current: 2, total: 5 },
    expected: { inProgress: true, current: 2, total: 5 },
  },
  {
    fn: "resetPreflight",
    call: () => backendApi.resetPreflight(R, "abc1234"),
    cmd: "reset_preflight",
    args: { repoPath: R, targetHash: "abc1234" },
    answer: {
      current_branch: "main",
      target: "abc1234",
      commits: 2,
      already_pushed_count: 0,
      has_uncommitted_changes: true,
    },
    expected: {
      currentBranch: "main",
      target: "abc1234",
      commits: 2,
      alreadyPushedCount: 0,
      hasUncommittedChanges: true,
    },
  },
  {
    fn: "revertPreflight",
    call: () => backendApi.revertPreflight(R, "abc1234"),
    cmd: "revert_preflight",
    args: { repoPath: R, target: "abc1234" },
    answer: { target: "abc1234", commits: 3, merges: 1, reason: "" },
    expected: { target: "abc1234", commits: 3, merges: 1, reason: "" },
  },

  // Handed on as they come
  {
    fn: "repoFingerprint",
    call: () => backendApi.repoFingerprint(R),
    cmd: "repo_fingerprint",
    args: { repoPath: R },
    answer: "abc|main|2",
    expected: "abc|main|2",
  },
  {
    fn: "checkGitAvailable",
    call: () => backendApi.checkGitAvailable(),
    cmd: "check_git_available",
    args: {},
    answer: { available: true, version: "git version 2.39.5" },
    expected: { available: true, version: "git version 2.39.5" },
  },
  {
    fn: "checkGitIdentity",
    call: () => backendApi.checkGitIdentity(R),
    cmd: "check_git_identity",
    args: { repoPath: R },
    answer: { name: "Ada", email: null },
    expected: { name: "Ada", email: null },
  },
  {
    fn: "conflictedFiles",
    call: () => backendApi.conflictedFiles(R),
    cmd: "conflicted_files",
    args: { repoPath: R },
    answer: ["a.txt"],
    expected: ["a.txt"],
  },
  {
    fn: "hasConflictMarkers",
    call: () => backendApi.hasConflictMarkers(R, "a.txt"),
    cmd: "has_conflict_markers",
    args: { repoPath: R, path: "a.txt" },
    answer: false,
    expected: false,
  },
  {
    fn: "diffNameStatus",
    call: () => backendApi.diffNameStatus(R, "HEAD...dev"),
    cmd: "diff_name_status",
    args: { repoPath: R, range: "HEAD...dev" },
    answer: [{ path: "a.txt", status: "renamed" }],
    expected: [{ path: "a.txt", status: "renamed" }],
  },
  {
    fn: "checkTourOffered",
    call: () => backendApi.checkTourOffered(),
    cmd: "check_tour_offered",
    args: {},
    answer: true,
    expected: true,
  },
  {
    fn: "runRawCommand",
    call: () => backendApi.runRawCommand(R, "git log -1"),
    cmd: "run_raw_command",
    args: { repoPath: R, input: "git log -1" },
    answer: { command: "git log -1", success: true, stdout: "commit abc\n", stderr: "" },
    expected: { command: "git log -1", success: true, stdout: "commit abc\n", stderr: "" },
  },

  // Without a value
  noValueRow("stageFile", () => backendApi.stageFile(R, "a.txt"), "stage_file", { repoPath: R, path: "a.txt" }),
  noValueRow("unstageFile", () => backendApi.unstageFile(R, "a.txt"), "unstage_file", { repoPath: R, path: "a.txt" }),
  noValueRow("discardFile", () => backendApi.discardFile(R, "a.txt"), "discard_file", { repoPath: R, path: "a.txt" }),
  noValueRow("stageHunkLines", () => backendApi.stageHunkLines(R, "a.txt", 1, lines, hunk), "stage_hunk_lines", {
    repoPath: R,
    path: "a.txt",
    hunkIndex: 1,
    lines,
    hunk,
  }),
  noValueRow("discardHunkLines", () => backendApi.discardHunkLines(R, "a.txt", 1, lines, hunk), "discard_hunk_lines", {
    repoPath: R,
    path: "a.txt",
    hunkIndex: 1,
    lines,
    hunk,
  }),
  noValueRow("unstageHunkLines", () => backendApi.unstageHunkLines(R, "a.txt", 1, lines, hunk), "unstage_hunk_lines", {
    repoPath: R,
    path: "a.txt",
    hunkIndex: 1,
    lines,
    hunk,
  }),
  noValueRow("saveUndoHistory", () => backendApi.saveUndoHistory(R, undoPage), "save_undo_history", {
    repoPath: R,
    entries: undoWire,
  }),
  noValueRow("setGitIdentity", () => backendApi.setGitIdentity(R, " Ada ", "ada@example.com"), "set_git_identity", {
    repoPath: R,
    name: " Ada ",
    email: "ada@example.com",
  }),
  { ...noValueRow("abortMerge", () => backendApi.abortMerge(R), "abort_merge", { repoPath: R }), expected: null },
  { ...noValueRow("abortRebase", () => backendApi.abortRebase(R), "abort_rebase", { repoPath: R }), expected: null },
  { ...noValueRow("abortRevert", () => backendApi.abortRevert(R), "abort_revert", { repoPath: R }), expected: null },
  noValueRow("markTourOffered", () => backendApi.markTourOffered(), "mark_tour_offered", {}),
];

const SERVICE_FUNCTIONS = ["pickFolder", "openExternalUrl", "withTarget"];

describe("backendApi commands", () => {
  it.each(rows)("$fn sends $cmd with exactly its keys and answers the page form", async (row) => {
    const bridge = installBridge({ [row.cmd]: row.answer as Reply });
    const answer = await row.call();
    expect(bridge.calls).toStrictEqual([{ cmd: row.cmd, args: row.args }]);
    expect(answer).toStrictEqual(row.expected);
  });

  it("has one row above for every command function, each naming a different command", () => {
    const commandFunctions = Object.keys(backendApi).filter((name) => !SERVICE_FUNCTIONS.includes(name));
    expect(rows.map((row) => row.fn).sort()).toEqual(commandFunctions.sort());
    expect(new Set(rows.map((row) => row.cmd)).size).toBe(rows.length);
    for (const unused of ["stage_hunk", "discard_hunk", "file_diff"]) {
      expect(rows.map((row) => row.cmd)).not.toContain(unused);
    }
  });

  it("passes every rejection through unchanged", async () => {
    installBridge({
      abort_merge: () => {
        throw "fatal: There is no merge to abort (MERGE_HEAD missing).";
      },
    });
    await expect(backendApi.abortMerge(R)).rejects.toBe("fatal: There is no merge to abort (MERGE_HEAD missing).");
    await expect(backendApi.status(R)).rejects.toBe("Command status not found");
  });
});

describe("GitResult page form", () => {
  it.each([
    ["null", null],
    ["absent", undefined],
  ])("gives an empty data object when the wire data is %s", async (_label, data) => {
    const wire: Record<string, unknown> = { ...resultWire, data };
    if (data === undefined) delete wire.data;
    installBridge({ pull: wire });
    expect((await backendApi.pull(R)).data).toStrictEqual({});
  });

  it("keeps the wire data object itself, with its camelCase keys", () => {
    const wire: GitResultWire = { ...resultWire, data: { beforeHead: null, fastForward: true, files: ["a.txt"] } };
    expect(toGitResult(wire).data).toBe(wire.data);
  });
});

describe("stash arguments", () => {
  it("sends message and paths as null when they are not given, and an empty text or list as it is", async () => {
    const bridge = installBridge({ stash: resultWire });
    await backendApi.stash(R);
    await backendApi.stash(R, "", []);
    expect(bridge.calls.map((call) => call.args)).toStrictEqual([
      { repoPath: R, message: null, paths: null },
      { repoPath: R, message: "", paths: [] },
    ]);
  });
});

describe("abort arguments", () => {
  it("sends the confirmed files only when given, and answers the files an abort refused to throw away", async () => {
    const bridge = installBridge({
      abort_merge: { changed_since_pause: ["c.txt", "e.txt"] },
      abort_rebase: null,
      abort_revert: { changed_since_pause: ["d.txt"] },
    });
    await expect(backendApi.abortMerge(R)).resolves.toEqual(["c.txt", "e.txt"]);
    await expect(backendApi.abortRebase(R, ["c.txt"])).resolves.toBeNull();
    await expect(backendApi.abortRevert(R, ["b.txt"])).resolves.toEqual(["d.txt"]);
    expect(bridge.calls).toStrictEqual([
      { cmd: "abort_merge", args: { repoPath: R } },
      { cmd: "abort_rebase", args: { repoPath: R, discardFiles: ["c.txt"] } },
      { cmd: "abort_revert", args: { repoPath: R, discardFiles: ["b.txt"] } },
    ]);
  });
});

describe("undo history", () => {
  it("reads back what it saved through a store that keeps the stored form", async () => {
    let stored: unknown = [];
    const bridge = installBridge({
      save_undo_history: (args) => {
        stored = args.entries;
        return null;
      },
      load_undo_history: () => stored,
    });
    const entries: UndoHistoryEntry[] = [
      {
        id: "b",
        kind: "push",
        action: { kind: "push", before: "1234567", nested: [1, { x: null }] },
        label: "undo push",
        timestampMs: 2,
      },
      { id: "a", kind: "stash", action: "anything", label: "undo stash", timestampMs: -1 },
    ];
    await backendApi.saveUndoHistory(R, entries);
    expect(Object.keys((bridge.calls[0]!.args.entries as object[])[0]!)).toEqual([
      "id",
      "kind",
      "action",
      "label",
      "timestamp_ms",
    ]);
    expect(await backendApi.loadUndoHistory(R)).toStrictEqual(entries);
  });
});

describe("pickFolder", () => {
  it.each([
    ["a chosen folder", "/home/me/src", "/home/me/src"],
    ["a cancelled dialog", null, null],
    ["an answer that is not one path", ["/a", "/b"], null],
  ])("answers %s", async (_label, answer, expected) => {
    const bridge = installBridge({ "plugin:dialog|open": answer });
    await expect(backendApi.pickFolder()).resolves.toBe(expected);
    expect(bridge.calls).toStrictEqual([
      { cmd: "plugin:dialog|open", args: { options: { title: PICK_FOLDER_TITLE, directory: true, multiple: false } } },
    ]);
  });

  it("rejects unchanged when the dialog service fails", async () => {
    installBridge({
      "plugin:dialog|open": () => {
        throw "Command plugin:dialog|open not allowed by ACL";
      },
    });
    await expect(backendApi.pickFolder()).rejects.toBe("Command plugin:dialog|open not allowed by ACL");
  });
});

describe("openExternalUrl", () => {
  it("asks the opener for the address alone and resolves with nothing", async () => {
    const bridge = installBridge({ "plugin:opener|open_url": null });
    await expect(backendApi.openExternalUrl("https://git-scm.com/downloads")).resolves.toBeUndefined();
    expect(bridge.calls).toStrictEqual([
      { cmd: "plugin:opener|open_url", args: { url: "https://git-scm.com/downloads" } },
    ]);
  });

  it("rejects with the opener's refusal", async () => {
    installBridge({
      "plugin:opener|open_url": () => {
        throw "Not allowed to open url file:///etc/passwd";
      },
    });
    await expect(backendApi.openExternalUrl("file:///etc/passwd")).rejects.toBe(
      "Not allowed to open url file:///etc/passwd",
    );
  });
});

describe("withTarget", () => {
  it("sets the target on a copy and leaves the given result and its data untouched", () => {
    const original: GitResult = { ...resultPage, data: { stashRef: "stash@{0}", target: "old" } };
    const labelled = backendApi.withTarget(original, "wip on main");
    expect(labelled).toStrictEqual({ ...resultPage, data: { stashRef: "stash@{0}", target: "wip on main" } });
    expect(original.data).toStrictEqual({ stashRef: "stash@{0}", target: "old" });
    expect(labelled.data).not.toBe(original.data);
  });
});

describe("command types", () => {
  it("refuse a misspelt command, a wrong key, a missing key and a wrong value type at compile time", () => {
    // Never run: these lines only have to fail to compile, which the build's type check enforces.
    const wrongCalls = () => [
      // @ts-expect-error unknown command name
      callCommand("stage_files", { repoPath: R, path: "a" }),
      // @ts-expect-error wrong key
      callCommand("status", { repo: R }),
      // @ts-expect-error missing key
      callCommand("commit", { repoPath: R }),
      // @ts-expect-error limit is a number
      callCommand("commit_graph", { repoPath: R, limit: "30" }),
      // @ts-expect-error not a reset mode
      backendApi.resetToCommit(R, "abc1234", "keep"),
    ];
    expect(typeof wrongCalls).toBe("function");
  });
});
