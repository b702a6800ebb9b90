import { describe, expect, it } from "vitest";
import type { ActionKind } from "../explain/catalogue";
import type { GitResult, GitResultData } from "../commands/records";
import {
  describeUndo,
  deriveUndoAction,
  formatRelativeTime,
  fromStoredUndoEntry,
  newUndoId,
  toStoredUndoEntry,
  undoLabels,
  type UndoAction,
} from "./undoModel";

function result(data: GitResultData, success = true): GitResult {
  return {
    success,
    authError: false,
    networkError: false,
    conflict: false,
    nonFastForward: false,
    rawStderr: null,
    data,
    command: "git something",
  };
}

const FULL_A = "a".repeat(40);
const FULL_B = "b".repeat(40);

describe("deriveUndoAction", () => {
  // Data as loose as the wire can deliver it: counts may come as texts.
  const cases: Array<[string, ActionKind, Record<string, unknown>, UndoAction | null]> = [
    [
      "a pull that brought commits",
      "pull",
      { commits: 3, before: "abc1234", after: "def5678" },
      { kind: "pull", targetHash: "abc1234" },
    ],
    ["a pull that brought nothing", "pull", { commits: 0, before: "abc1234", after: "abc1234" }, null],
    [
      "a pull whose count is text",
      "pull",
      { commits: "2", before: "abc1234" },
      { kind: "pull", targetHash: "abc1234" },
    ],
    ["a pull whose count is no number", "pull", { commits: "two", before: "abc1234" }, null],
    ["a pull without a count", "pull", { before: "abc1234" }, null],
    ["a pull without a before", "pull", { commits: 3 }, null],
    [
      "a push to an existing upstream",
      "push",
      { commits: 2, before: "1111111", after: "2222222", hadUpstream: true },
      { kind: "push", targetHash: "1111111" },
    ],
    ["a first push that set the upstream", "push", { commits: 2, before: "no upstream yet", hadUpstream: false }, null],
    ["a push with a text upstream flag", "push", { commits: 2, before: "1111111", hadUpstream: "true" }, null],
    ["a push of no commits", "push", { commits: 0, before: "1111111", hadUpstream: true }, null],
    [
      "a force push (its data has no count)",
      "push",
      { remote: "origin/main", before: "1111111", after: "2222222" },
      null,
    ],
    [
      "a stash of files",
      "stash",
      { files: 2, before: "2 changed files", after: "working directory clean" },
      { kind: "stash" },
    ],
    ["a stash of nothing", "stash", { files: 0 }, null],
    ["a stash whose files are a list", "stash", { files: ["a.txt"] }, null],
    [
      "a commit after another",
      "commit",
      { files: 1, beforeHead: "aaaaaaa", after: "bbbbbbb" },
      { kind: "commit", targetHash: "aaaaaaa" },
    ],
    ["a repository's first commit", "commit", { files: 1, beforeHead: null, after: "bbbbbbb" }, null],
    [
      "a switch to another branch",
      "switchBranch",
      { branch: "dev", before: "main", after: "dev" },
      { kind: "switchBranch", targetBranch: "main" },
    ],
    ["a switch to the same branch", "switchBranch", { branch: "main", before: "main", after: "main" }, null],
    [
      "a branch creation",
      "createBranch",
      { branch: "feature", from: "main", before: "main", after: "feature" },
      { kind: "createBranch", name: "feature", startPoint: "main" },
    ],
    ["a branch creation without its start", "createBranch", { branch: "feature" }, null],
    [
      "a revert",
      "revert",
      { commits: 2, target: "ccccccc", before: "ddddddd", after: "eeeeeee" },
      { kind: "revert", targetHash: "ddddddd" },
    ],
    ["a continued revert (no before)", "revert", { branch: "main", after: "eeeeeee" }, null],
    [
      "a soft reset",
      "reset",
      { commits: 2, mode: "soft", before: "fffffff", after: "0000000" },
      { kind: "reset", targetHash: "fffffff", mode: "soft" },
    ],
    [
      "a mixed reset",
      "reset",
      { commits: 2, mode: "mixed", before: "fffffff" },
      { kind: "reset", targetHash: "fffffff", mode: "mixed" },
    ],
    [
      "a hard reset",
      "reset",
      { commits: 2, mode: "hard", before: "fffffff" },
      { kind: "reset", targetHash: "fffffff", mode: "hard" },
    ],
    ["a reset without a mode", "reset", { before: "fffffff" }, { kind: "reset", targetHash: "fffffff" }],
    ["a merge", "merge", { commits: 2, before: "1234567", after: "7654321" }, null],
    ["a rebase", "rebase", { commits: 2, before: "1234567" }, null],
    ["an applied stash entry", "applyStash", { stashRef: "stash@{0}" }, null],
    ["an undo", "undo", { before: "1234567" }, null],
    // Answers that give the full hash and what the action left: the entry keeps those.
    [
      "a pull with its full hash and what it left",
      "pull",
      { commits: 2, before: "abc1234", beforeHash: FULL_A, left: { branch: "main", head: FULL_B } },
      { kind: "pull", targetHash: FULL_A, branch: "main", head: FULL_B },
    ],
    [
      "a commit with its parent in full",
      "commit",
      { beforeHead: "aaaaaaa", beforeHash: FULL_A, left: { branch: "main", head: FULL_B } },
      { kind: "commit", targetHash: FULL_A, branch: "main", head: FULL_B },
    ],
    [
      "a push with the upstream's commit in full",
      "push",
      { commits: 1, before: "1111111", beforeHash: FULL_A, hadUpstream: true, left: { branch: "main", head: FULL_B } },
      { kind: "push", targetHash: FULL_A, branch: "main", head: FULL_B },
    ],
    [
      "a push that says where it went",
      "push",
      {
        commits: 1,
        before: "1111111",
        beforeHash: FULL_A,
        hadUpstream: true,
        left: { branch: "main", head: FULL_B },
        pushedTo: { remote: "origin", branch: "refs/heads/main", trackingRef: "refs/remotes/origin/main" },
      },
      {
        kind: "push",
        targetHash: FULL_A,
        branch: "main",
        head: FULL_B,
        pushedTo: { remote: "origin", branch: "refs/heads/main", trackingRef: "refs/remotes/origin/main" },
      },
    ],
    [
      "a push whose destination is unreadable",
      "push",
      { commits: 1, before: "1111111", hadUpstream: true, pushedTo: { remote: "origin" } },
      { kind: "push", targetHash: "1111111" },
    ],
    [
      "a stash with its own commit",
      "stash",
      { files: 1, entryMade: true, stashCommit: FULL_A },
      { kind: "stash", stashCommit: FULL_A },
    ],
    ["a stash that made no entry", "stash", { files: 1, entryMade: false, stashCommit: null }, null],
    [
      "an answer whose left is unreadable",
      "revert",
      { before: "ddddddd", beforeHash: FULL_A, left: "main" },
      { kind: "revert", targetHash: FULL_A },
    ],
  ];
  it.each(cases)("%s", (_name, kind, data, expected) => {
    expect(deriveUndoAction(kind, result(data as GitResultData))).toEqual(expected);
  });

  it("reads only the data, not whether the result succeeded", () => {
    expect(deriveUndoAction("commit", result({ beforeHead: "aaaaaaa" }, false))).toEqual({
      kind: "commit",
      targetHash: "aaaaaaa",
    });
  });
});

describe("formatRelativeTime", () => {
  const now = 1_800_000_000_000;
  const S = 1000;
  const H = 3600 * S;
  it.each([
    [0, "just now"],
    [59.4 * S, "just now"],
    [59.5 * S, "1m ago"],
    [89 * S, "1m ago"],
    [90 * S, "2m ago"],
    [5 * 60 * S, "5m ago"],
    [3569 * S, "59m ago"],
    [3570 * S, "1h ago"],
    [5370 * S, "2h ago"],
    [23 * H, "23h ago"],
    [23.5 * H, "1d ago"],
    [36 * H, "2d ago"],
    [-5 * 60 * S, "just now"],
  ])("an age of %d ms reads %s", (age, text) => {
    expect(formatRelativeTime(now - age, now)).toBe(text);
  });
});

describe("undo texts", () => {
  it.each([
    [{ kind: "switchBranch", targetBranch: "main" }, "switches back to main."],
    [
      { kind: "createBranch", name: "feature", startPoint: "main" },
      "deletes feature and switches back to main. only works if you haven't committed anything on it yet.",
    ],
    [{ kind: "stash" }, "brings back the changes you just stashed."],
    [
      { kind: "reset", targetHash: "abc1234", mode: "soft" },
      "moves your branch back to before the reset. changes a hard reset threw away can't be brought back.",
    ],
  ] satisfies Array<[UndoAction, string]>)("describes %j", (action, text) => {
    expect(describeUndo(action)).toBe(text);
  });
});

describe("stored entries", () => {
  it("store the action unchanged with its kind and label, and read back id, action and time only", () => {
    const item = {
      id: "u1",
      action: { kind: "reset", targetHash: "abc1234", mode: "mixed" } as UndoAction,
      timestampMs: 42,
    };
    const stored = toStoredUndoEntry(item);
    expect(stored).toEqual({
      id: "u1",
      kind: "reset",
      action: { kind: "reset", targetHash: "abc1234", mode: "mixed" },
      label: "undo reset",
      timestampMs: 42,
    });
    expect(fromStoredUndoEntry({ ...stored, kind: "ignored", label: "ignored" })).toEqual(item);
    expect(
      Object.keys(toStoredUndoEntry({ id: "u2", action: { kind: "stash" }, timestampMs: 1 }).action as object),
    ).toEqual(["kind"]);
  });

  it("read back what an action left, and an entry stored without it as before", () => {
    const recorded = { kind: "reset", targetHash: FULL_A, mode: "soft", branch: "main", head: FULL_B };
    expect(
      fromStoredUndoEntry({ id: "x", kind: "reset", action: recorded, label: "undo reset", timestampMs: 1 })?.action,
    ).toEqual(recorded);
    const stash = { kind: "stash", stashCommit: FULL_A };
    expect(
      fromStoredUndoEntry({ id: "x", kind: "stash", action: stash, label: "undo stash", timestampMs: 1 })?.action,
    ).toEqual(stash);
    const push = {
      kind: "push",
      targetHash: FULL_A,
      branch: "main",
      head: FULL_B,
      pushedTo: { remote: "origin", branch: "refs/heads/main", trackingRef: "refs/remotes/origin/main" },
      reverted: FULL_B,
    };
    expect(
      fromStoredUndoEntry({ id: "x", kind: "push", action: push, label: "undo push", timestampMs: 1 })?.action,
    ).toEqual(push);
    // A push stored before it said where it went reads as before.
    const older = { kind: "push", targetHash: "1111111", pushedTo: "origin", reverted: 7 };
    expect(
      fromStoredUndoEntry({ id: "x", kind: "push", action: older, label: "undo push", timestampMs: 1 })?.action,
    ).toEqual({ kind: "push", targetHash: "1111111" });
    const half = { kind: "commit", targetHash: "abc1234", branch: "main" };
    expect(
      fromStoredUndoEntry({ id: "x", kind: "commit", action: half, label: "undo commit", timestampMs: 1 })?.action,
    ).toEqual({
      kind: "commit",
      targetHash: "abc1234",
    });
  });

  it.each([
    ["a kind outside the eight", { kind: "rebase", targetHash: "abc" }],
    ["a kind without its fields", { kind: "commit" }],
    ["a field of the wrong type", { kind: "switchBranch", targetBranch: 3 }],
    ["an action that is not an object", "commit"],
    ["null", null],
  ])("drop an entry with %s", (_name, action) => {
    expect(fromStoredUndoEntry({ id: "x", kind: "commit", action, label: "undo commit", timestampMs: 1 })).toBeNull();
  });

  it("label every kind", () => {
    expect(Object.values(undoLabels)).toEqual([
      "undo pull",
      "undo push",
      "undo stash",
      "undo commit",
      "undo switch",
      "undo new branch",
      "undo revert",
      "undo reset",
    ]);
  });

  it("get distinct identifiers", () => {
    const ids = new Set(Array.from({ length: 50 }, newUndoId));
    expect(ids.size).toBe(50);
  });
});
