import { describe, expect, it } from "vitest";
import type { RepoInfo } from "../commands/records";
import { frameReducer, INITIAL_FRAME, openOf, updateDialog, type FrameAction, type FrameModel } from "./frameModel";

const A: RepoInfo = { name: "a", path: "/r/a", currentBranch: "main" };
const B: RepoInfo = { name: "b", path: "/r/b", currentBranch: "main" };
const entry = { stashRef: "stash@{0}", message: "wip", branch: "main", date: "now" };

const run = (actions: FrameAction[], from: FrameModel = INITIAL_FRAME) => actions.reduce(frameReducer, from);

describe("the frame model", () => {
  it("holds one dialog at a time: opening one replaces the other", () => {
    const state = run([
      { type: "enter", repo: A },
      { type: "open", dialog: { kind: "dropStash", entry } },
      { type: "open", dialog: { kind: "forcePush", remote: "origin" } },
    ]);
    expect(state.open).toEqual({ kind: "forcePush", remote: "origin" });
    expect(openOf(state, "dropStash")).toBeNull();
  });

  it("cancels with one action, which forgets the preview's files and drops a load still under way", () => {
    const loading = run([
      { type: "enter", repo: A },
      { type: "open", dialog: { kind: "forcePush", remote: "origin" } },
      { type: "previewLoading", load: 7 },
    ]);
    const closed = frameReducer(loading, { type: "close" });
    expect(closed.open).toBeNull();
    expect(closed.preview).toMatchObject({ files: null, loading: false });
    expect(
      frameReducer(closed, { type: "previewLoaded", load: 7, files: [{ status: "modified", path: "a" }] }).preview
        .files,
    ).toBeNull();
  });

  it("closes or changes only a dialog of the kind named", () => {
    const open = run([
      { type: "enter", repo: A },
      { type: "open", dialog: { kind: "dropStash", entry } },
    ]);
    expect(frameReducer(open, { type: "close", kind: "forcePush" })).toBe(open);
    expect(
      frameReducer(
        open,
        updateDialog("reset", (dialog) => ({ ...dialog, mode: "hard" })),
      ),
    ).toBe(open);
  });

  it("enters a repository as a new session, leaving behind what was open, but not the tour", () => {
    const paused = run([
      { type: "enter", repo: A },
      { type: "open", dialog: { kind: "paused", op: { kind: "merge", target: "x" }, abortChanges: null } },
    ]);
    const entered = frameReducer(paused, { type: "enter", repo: A });
    expect(entered.open).toBeNull();
    expect(entered.session).toBe(paused.session + 1);
    const touring = frameReducer(entered, { type: "open", dialog: { kind: "tour", step: 3 } });
    expect(frameReducer(touring, { type: "enter", repo: B }).open).toEqual({ kind: "tour", step: 3 });
  });

  it("follows a new current branch only for the repository it was seen in", () => {
    const state = run([{ type: "enter", repo: A }]);
    expect(frameReducer(state, { type: "branchSeen", path: "/r/b", currentBranch: "dev" })).toBe(state);
    expect(frameReducer(state, { type: "branchSeen", path: "/r/a", currentBranch: "dev" }).repo?.currentBranch).toBe(
      "dev",
    );
  });
});
