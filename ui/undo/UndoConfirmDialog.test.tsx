import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { UndoCheck } from "../commands/records";
import { UndoConfirmDialog } from "./UndoConfirmDialog";
import type { UndoAction } from "./undoModel";

const MERGE = { hash: "1111111aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", subject: "merge branch 'feature'" };
const FEATURE = { hash: "2222222bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", subject: "feature work" };

function check(overrides: Partial<UndoCheck> = {}): UndoCheck {
  return {
    status: "ready",
    reason: "",
    recorded: true,
    branch: "main",
    commits: [],
    commitCount: 0,
    alreadyPushedCount: 0,
    merges: 0,
    stashRef: "",
    stashMessage: "",
    state: "S",
    ...overrides,
  };
}

function show(action: UndoAction, c: UndoCheck) {
  const onConfirm = vi.fn();
  const onCancel = vi.fn();
  render(
    <UndoConfirmDialog
      item={{ id: "e1", action, timestampMs: 0 }}
      check={c}
      busy={false}
      onConfirm={onConfirm}
      onCancel={onCancel}
    />,
  );
  return { onConfirm, onCancel };
}

const commit: UndoAction = { kind: "commit", targetHash: "c".repeat(40), branch: "main", head: "d".repeat(40) };

describe("UndoConfirmDialog", () => {
  it.each<[string, UndoAction, Partial<UndoCheck>, string | null, string[]]>([
    ["nothing else changed", commit, {}, null, []],
    [
      "a merge on top of the commit",
      commit,
      { status: "changed", commits: [MERGE, FEATURE], commitCount: 2 },
      "main has moved on since: this also takes 2 later commits off it and keeps their changes staged:",
      ["1111111merge branch 'feature'", "2222222feature work"],
    ],
    [
      "a commit on top of the pull",
      { kind: "pull", targetHash: "a".repeat(40), branch: "main", head: "b".repeat(40) },
      { status: "changed", commits: [FEATURE], commitCount: 1 },
      "main has moved on since: this also takes 1 later commit off it and throws its changes away:",
      ["2222222feature work"],
    ],
    [
      "a commit on top of a mixed reset",
      { kind: "reset", targetHash: "a".repeat(40), mode: "mixed", branch: "main", head: "b".repeat(40) },
      { status: "changed", commits: [FEATURE], commitCount: 1 },
      "main has moved on since: this also takes 1 later commit off it and keeps its changes unstaged:",
      ["2222222feature work"],
    ],
    [
      "an entry without what its action left",
      { kind: "commit", targetHash: "abc1234" },
      { status: "changed", recorded: false, commits: [MERGE, FEATURE], commitCount: 25 },
      "this takes 25 commits off main and keeps their changes staged:",
      ["1111111merge branch 'feature'", "2222222feature work", "and 23 more"],
    ],
    [
      "a local commit on top of the pushed ones",
      { kind: "push", targetHash: "a".repeat(40), branch: "main", head: "b".repeat(40) },
      { status: "changed", commits: [FEATURE], commitCount: 1 },
      "1 commit of yours stands on top and isn't pushed yet. the revert goes on top of it and isn't pushed, so nothing else is published. push when you're ready:",
      ["2222222feature work"],
    ],
    [
      "the commit is already on the remote",
      commit,
      { alreadyPushedCount: 1 },
      "this takes off a commit that's already on your remote. undoing past it will diverge your branch from the shared history.",
      [],
    ],
    [
      "later commits are taken too, two of them pushed",
      commit,
      { status: "changed", commits: [MERGE, FEATURE], commitCount: 2, alreadyPushedCount: 2 },
      "this takes off 2 commits that are already on your remote. undoing past them will diverge your branch from the shared history. main has moved on since: this also takes 2 later commits off it and keeps their changes staged:",
      ["1111111merge branch 'feature'", "2222222feature work"],
    ],
    [
      "the pushed commits hold a merge",
      { kind: "push", targetHash: "a".repeat(40), branch: "main", head: "b".repeat(40) },
      { merges: 1 },
      "one of them is a merge: it's reverted against its first parent, the line you were on, which takes back everything it brought in.",
      [],
    ],
    [
      "an earlier undo made the revert and could not push it",
      {
        kind: "push",
        targetHash: "a".repeat(40),
        branch: "main",
        head: "b".repeat(40),
        pushedTo: { remote: "origin", branch: "refs/heads/main", trackingRef: "refs/remotes/origin/main" },
        reverted: "4".repeat(40),
      },
      {},
      "the revert 4444444 is already made on main: this only pushes it to origin/main.",
      [],
    ],
    [
      "a stash entry without its commit",
      { kind: "stash" },
      { status: "changed", recorded: false, stashRef: "stash@{0}", stashMessage: "On main: newer" },
      'this pops your newest stash, "On main: newer", whichever it is.',
      [],
    ],
  ])("confirms an undo when %s", async (_name, action, overrides, extra, rows) => {
    const { onConfirm } = show(action, check(overrides));
    expect(screen.getByText("undo this?")).toBeInTheDocument();
    if (extra === null) {
      expect(screen.queryByRole("list", { name: "commits this also takes" })).not.toBeInTheDocument();
    } else {
      expect(screen.getByText(extra)).toBeInTheDocument();
    }
    const list = screen.queryByRole("list", { name: "commits this also takes" });
    expect(
      list === null
        ? []
        : within(list)
            .getAllByRole("listitem")
            .map((li) => li.textContent),
    ).toEqual(rows);
    await userEvent.click(screen.getByRole("button", { name: /^undo / }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it.each<[string, UndoCheck["status"], string]>([
    [
      "another branch is checked out",
      "blocked",
      "this undo belongs to main, and feature is checked out now. switch back to main first, then undo.",
    ],
    ["the action no longer stands", "stale", "that commit is no longer on main, so there's nothing to undo."],
  ])("only says why when %s", async (_name, status, reason) => {
    const { onConfirm, onCancel } = show(commit, check({ status, reason }));
    expect(screen.getByText("can't undo this")).toBeInTheDocument();
    expect(screen.getByText(reason)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "undo commit" })).not.toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "close" }));
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onConfirm).not.toHaveBeenCalled();
  });
});
