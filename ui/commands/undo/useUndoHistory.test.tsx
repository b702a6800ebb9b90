import { act, fireEvent, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { installBridge } from "../../test/bridge";
import { deferred } from "../../test/deferred";
import { fakeServices, logged, repoAt, wireResult } from "../../test/frameServices";
import type { RepoInfo } from "../records";
import type { UndoAction } from "./undoModel";
import { useUndoHistory } from "./useUndoHistory";

const A = "/src/a";
const B = "/src/b";

function storedEntry(n: number, action: UndoAction = { kind: "commit", targetHash: `h${n}` }) {
  return { id: `e${n}`, kind: action.kind, action, label: "undo commit", timestamp_ms: 1000 + n };
}

function setup(repo: RepoInfo | null, log: string[] = []) {
  const services = fakeServices(log);
  const hook = renderHook((props: { repo: RepoInfo | null }) => useUndoHistory({ ...services, repo: props.repo }), {
    initialProps: { repo },
  });
  return { services, hook, log };
}

function savesOf(bridge: ReturnType<typeof installBridge>) {
  return bridge.calls.filter((c) => c.cmd === "save_undo_history").map((c) => c.args);
}

describe("useUndoHistory loading", () => {
  it("loads the open repository's history as stored, newest first and whole", async () => {
    const stored = Array.from({ length: 25 }, (_, i) => storedEntry(i));
    const bridge = installBridge({ load_undo_history: stored });
    const { hook } = setup(repoAt(A));
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(25));
    expect(bridge.calls).toEqual([{ cmd: "load_undo_history", args: { repoPath: A } }]);
    expect(hook.result.current.lastUndo).toEqual({ id: "e0", action: { kind: "commit", targetHash: "h0" }, timestampMs: 1000 });
    expect(hook.result.current.undoHistory.map((i) => i.id).slice(0, 3)).toEqual(["e0", "e1", "e2"]);
  });

  it("leaves the list empty when the load is rejected, and saves nothing", async () => {
    const bridge = installBridge({
      load_undo_history: () => {
        throw "expected value at line 1 column 1";
      },
    });
    const { hook } = setup(repoAt(A));
    await waitFor(() => expect(bridge.calls).toHaveLength(1));
    await act(async () => {});
    expect(hook.result.current.undoHistory).toEqual([]);
    expect(hook.result.current.lastUndo).toBeNull();
    expect(savesOf(bridge)).toEqual([]);
  });

  it("drops entries it cannot read", async () => {
    installBridge({
      load_undo_history: [storedEntry(1), { id: "odd", kind: "rebase", action: { kind: "rebase" }, label: "x", timestamp_ms: 5 }],
    });
    const { hook } = setup(repoAt(A));
    await waitFor(() => expect(hook.result.current.undoHistory.map((i) => i.id)).toEqual(["e1"]));
  });

  it("empties the list when another repository opens and drops the earlier repository's late answer", async () => {
    const loadA = deferred<unknown>();
    const loadB = deferred<unknown>();
    const bridge = installBridge({
      load_undo_history: (args) => (args.repoPath === A ? loadA.promise : loadB.promise),
      save_undo_history: null,
    });
    const { hook } = setup(repoAt(A));
    hook.rerender({ repo: repoAt(B) });
    await act(async () => loadA.resolve([storedEntry(1)]));
    expect(hook.result.current.undoHistory).toEqual([]);
    await act(async () => loadB.resolve([storedEntry(2)]));
    expect(hook.result.current.undoHistory.map((i) => i.id)).toEqual(["e2"]);
    expect(bridge.calls.map((c) => c.args.repoPath)).toEqual([A, B]);
  });

  it("keeps the list while no repository is open and reloads when one opens again", async () => {
    const bridge = installBridge({ load_undo_history: [storedEntry(1)] });
    const { hook } = setup(repoAt(A));
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(1));
    hook.rerender({ repo: null });
    expect(hook.result.current.undoHistory).toHaveLength(1);
    act(() => hook.result.current.recordUndo({ kind: "stash" }));
    expect(hook.result.current.undoHistory).toHaveLength(1);
    hook.rerender({ repo: repoAt(A) });
    await waitFor(() => expect(bridge.calls).toHaveLength(2));
    expect(savesOf(bridge)).toEqual([]);
  });
});

describe("useUndoHistory recording", () => {
  it("puts the new entry in front, keeps the newest 20 and saves the whole list", async () => {
    const stored = Array.from({ length: 20 }, (_, i) => storedEntry(i));
    const bridge = installBridge({ load_undo_history: stored, save_undo_history: null });
    const { hook } = setup(repoAt(A));
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(20));

    const before = Date.now();
    act(() => hook.result.current.recordUndo({ kind: "switchBranch", targetBranch: "main" }));
    const list = hook.result.current.undoHistory;
    expect(list).toHaveLength(20);
    expect(list[0]!.action).toEqual({ kind: "switchBranch", targetBranch: "main" });
    expect(list[0]!.timestampMs).toBeGreaterThanOrEqual(before);
    expect(list.map((i) => i.id)).not.toContain("e19");

    const saves = savesOf(bridge);
    expect(saves).toHaveLength(1);
    const entries = saves[0]!.entries as Array<Record<string, unknown>>;
    expect(saves[0]!.repoPath).toBe(A);
    expect(entries).toHaveLength(20);
    expect(entries[0]).toEqual({
      id: list[0]!.id,
      kind: "switchBranch",
      action: { kind: "switchBranch", targetBranch: "main" },
      label: "undo switch",
      timestamp_ms: list[0]!.timestampMs,
    });
    expect(entries[1]).toEqual(storedEntry(0));
  });

  it("ignores a null action", async () => {
    const bridge = installBridge({ load_undo_history: [], save_undo_history: null });
    const { hook } = setup(repoAt(A));
    await waitFor(() => expect(bridge.calls).toHaveLength(1));
    act(() => hook.result.current.recordUndo(null));
    expect(hook.result.current.undoHistory).toEqual([]);
    expect(savesOf(bridge)).toEqual([]);
  });

  it("holds an entry recorded before the load answers and saves it in front of the stored ones", async () => {
    const load = deferred<unknown>();
    const bridge = installBridge({ load_undo_history: () => load.promise, save_undo_history: null });
    const { hook } = setup(repoAt(A));
    act(() => hook.result.current.recordUndo({ kind: "stash" }));
    expect(savesOf(bridge)).toEqual([]);
    await act(async () => load.resolve([storedEntry(1), storedEntry(2)]));
    expect(hook.result.current.undoHistory.map((i) => i.action.kind)).toEqual(["stash", "commit", "commit"]);
    const saves = savesOf(bridge);
    expect(saves).toHaveLength(1);
    expect((saves[0]!.entries as unknown[]).length).toBe(3);
  });

  it("does not record an action that ended after another repository was opened", async () => {
    const bridge = installBridge({ load_undo_history: [], save_undo_history: null });
    const { hook } = setup(repoAt(A));
    await waitFor(() => expect(bridge.calls).toHaveLength(1));
    const recordInA = hook.result.current.recordUndo;
    hook.rerender({ repo: repoAt(B) });
    await waitFor(() => expect(bridge.calls).toHaveLength(2));
    act(() => recordInA({ kind: "stash" }));
    expect(hook.result.current.undoHistory).toEqual([]);
    expect(savesOf(bridge)).toEqual([]);
  });

  it("keeps the list on the page when a save fails, and saves again at the next change", async () => {
    const bridge = installBridge({
      load_undo_history: [],
      save_undo_history: () => {
        throw "permission denied";
      },
    });
    const { hook } = setup(repoAt(A));
    await waitFor(() => expect(bridge.calls).toHaveLength(1));
    act(() => hook.result.current.recordUndo({ kind: "stash" }));
    act(() => hook.result.current.recordUndo({ kind: "commit", targetHash: "abc" }));
    await act(async () => {});
    expect(hook.result.current.undoHistory).toHaveLength(2);
    expect(savesOf(bridge)).toHaveLength(2);
  });
});

describe("useUndoHistory undoing", () => {
  it.each<[string, UndoAction, string, Record<string, unknown>]>([
    ["a pull", { kind: "pull", targetHash: "aaaaaaa" }, "hard_reset_to", { repoPath: A, targetHash: "aaaaaaa" }],
    ["a hard reset", { kind: "reset", targetHash: "bbbbbbb", mode: "hard" }, "hard_reset_to", { repoPath: A, targetHash: "bbbbbbb" }],
    ["a reset recorded without its mode", { kind: "reset", targetHash: "bbbbbbb" }, "hard_reset_to", { repoPath: A, targetHash: "bbbbbbb" }],
    ["a soft reset", { kind: "reset", targetHash: "ccccccc", mode: "soft" }, "reset_to_commit", { repoPath: A, targetHash: "ccccccc", mode: "soft" }],
    ["a mixed reset", { kind: "reset", targetHash: "ccccccc", mode: "mixed" }, "reset_to_commit", { repoPath: A, targetHash: "ccccccc", mode: "mixed" }],
    ["a commit", { kind: "commit", targetHash: "ddddddd" }, "uncommit_to", { repoPath: A, targetHash: "ddddddd" }],
    ["a revert", { kind: "revert", targetHash: "eeeeeee" }, "uncommit_to", { repoPath: A, targetHash: "eeeeeee" }],
    ["a stash", { kind: "stash" }, "stash_pop", { repoPath: A }],
    ["a switch", { kind: "switchBranch", targetBranch: "main" }, "switch_branch", { repoPath: A, branch: "main" }],
    ["a new branch", { kind: "createBranch", name: "feature", startPoint: "main" }, "undo_create_branch", { repoPath: A, name: "feature", startPoint: "main" }],
  ])("undoes %s, explains it, removes the entry, refreshes and pulses", async (_name, action, cmd, args) => {
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, {
        load_undo_history: [storedEntry(9, action), storedEntry(8)],
        save_undo_history: null,
        [cmd]: wireResult({ command: "git undo-ish" }),
      }),
    );
    const { hook } = setup(repoAt(A), log);
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(2));
    await act(() => hook.result.current.handleUndo("e9"));

    expect(bridge.calls.find((c) => c.cmd === cmd)?.args).toEqual(args);
    expect(log).toEqual([
      "call load_undo_history",
      "busy undo",
      `call ${cmd}`,
      "explain undo",
      "call save_undo_history",
      `refresh ${A}`,
      "pulse",
      "busy null",
    ]);
    expect(hook.result.current.undoHistory.map((i) => i.id)).toEqual(["e8"]);
    expect(savesOf(bridge)[0]!.entries).toEqual([storedEntry(8)]);
  });

  it("undoes an entry that is not the newest and keeps the newest as the last one", async () => {
    const stored = Array.from({ length: 25 }, (_, i) => storedEntry(i));
    const bridge = installBridge({ load_undo_history: stored, save_undo_history: null, uncommit_to: wireResult() });
    const { hook } = setup(repoAt(A));
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(25));
    await act(() => hook.result.current.handleUndo("e5"));
    expect(hook.result.current.lastUndo?.id).toBe("e0");
    expect((savesOf(bridge)[0]!.entries as unknown[]).length).toBe(24);
    act(() => hook.result.current.recordUndo({ kind: "stash" }));
    expect((savesOf(bridge)[1]!.entries as unknown[]).length).toBe(20);
  });

  it("keeps an entry whose undo git refuses, refreshes and does not pulse", async () => {
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, {
        load_undo_history: [storedEntry(1, { kind: "pull", targetHash: "aaaaaaa" })],
        save_undo_history: null,
        hard_reset_to: wireResult({
          success: false,
          raw_stderr: "you have uncommitted changes - commit or stash them first, then undo.",
        }),
      }),
    );
    const { hook } = setup(repoAt(A), log);
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(1));
    await act(() => hook.result.current.handleUndo("e1"));
    expect(log).toEqual(["call load_undo_history", "busy undo", "call hard_reset_to", "explain undo", `refresh ${A}`, "busy null"]);
    expect(hook.result.current.undoHistory).toHaveLength(1);
    expect(savesOf(bridge)).toEqual([]);
  });

  it("removes a push entry before the revert runs and shows both commands", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        load_undo_history: [storedEntry(1, { kind: "push", targetHash: "1111111" })],
        save_undo_history: null,
        revert_to_commit: wireResult({ command: "git revert --no-edit 1111111..HEAD" }),
        push: wireResult({ command: "git push", data: { commits: 1 } }),
      }),
    );
    const { hook, services } = setup(repoAt(A), log);
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(1));
    await act(() => hook.result.current.handleUndo("e1"));
    expect(log).toEqual([
      "call load_undo_history",
      "busy undo",
      "call save_undo_history",
      "call revert_to_commit",
      "call push",
      "explain undo",
      "call save_undo_history",
      `refresh ${A}`,
      "pulse",
      "busy null",
    ]);
    expect(services.applyResult.mock.calls[0]![1].command).toBe("git revert --no-edit 1111111..HEAD && git push");
  });

  it("explains a push undo whose revert fails with the revert's result, without pushing", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        load_undo_history: [storedEntry(1, { kind: "push", targetHash: "1111111" })],
        save_undo_history: null,
        revert_to_commit: wireResult({ success: false, conflict: true, command: "git revert 1111111..HEAD" }),
      }),
    );
    const { hook, services } = setup(repoAt(A), log);
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(1));
    await act(() => hook.result.current.handleUndo("e1"));
    expect(log).not.toContain("call push");
    expect(services.applyResult.mock.calls[0]![1].command).toBe("git revert 1111111..HEAD");
    expect(services.pulseHead).not.toHaveBeenCalled();
    expect(hook.result.current.undoHistory).toEqual([]);
  });

  it("ends a rejected undo at once: busy cleared, entry kept, nothing explained or refreshed", async () => {
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, {
        load_undo_history: [storedEntry(1)],
        save_undo_history: null,
        uncommit_to: () => {
          throw "internal error: task 7 panicked";
        },
      }),
    );
    const { hook } = setup(repoAt(A), log);
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(1));
    await act(() => expect(hook.result.current.handleUndo("e1")).rejects.toThrow("internal error: task 7 panicked"));
    expect(log).toEqual(["call load_undo_history", "busy undo", "call uncommit_to", "busy null"]);
    expect(hook.result.current.undoHistory).toHaveLength(1);
    expect(savesOf(bridge)).toEqual([]);
  });

  it("does nothing for an id that is not in the list", async () => {
    const log: string[] = [];
    installBridge(logged(log, { load_undo_history: [storedEntry(1)] }));
    const { hook } = setup(repoAt(A), log);
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(1));
    await act(() => hook.result.current.handleUndo("nope"));
    expect(log).toEqual(["call load_undo_history"]);
  });

  it("stores nothing in a repository opened while the undo ran, but removes the entry from its own file", async () => {
    const answer = deferred<unknown>();
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, {
        load_undo_history: (args: Record<string, unknown>) => (args.repoPath === A ? [storedEntry(1, { kind: "stash" }), storedEntry(2)] : []),
        save_undo_history: null,
        stash_pop: () => answer.promise,
      }),
    );
    const { hook, services } = setup(repoAt(A), log);
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(2));
    let undo!: Promise<void>;
    act(() => {
      undo = hook.result.current.handleUndo("e1");
    });
    hook.rerender({ repo: repoAt(B) });
    await act(async () => {
      answer.resolve(wireResult());
      await undo;
    });
    expect(services.applyResult).not.toHaveBeenCalled();
    expect(services.refresh).not.toHaveBeenCalled();
    expect(services.setBusy.mock.calls).toEqual([["undo"], [null]]);
    expect(savesOf(bridge)).toEqual([{ repoPath: A, entries: [storedEntry(2)] }]);
  });
});

describe("useUndoHistory confirmation and list", () => {
  it("finds the entry being confirmed and forgets it when the entry leaves the list", async () => {
    installBridge({ load_undo_history: [storedEntry(1), storedEntry(2)], save_undo_history: null, uncommit_to: wireResult() });
    const { hook } = setup(repoAt(A));
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(2));
    act(() => hook.result.current.setUndoConfirmingId("e2"));
    expect(hook.result.current.undoConfirming?.id).toBe("e2");
    await act(() => hook.result.current.handleUndo("e2"));
    expect(hook.result.current.undoConfirmingId).toBe("e2");
    expect(hook.result.current.undoConfirming).toBeNull();
  });

  it("closes the list on a mouse press outside the undo controls only", async () => {
    installBridge({ load_undo_history: [] });
    const { hook } = setup(repoAt(A));
    const holder = document.createElement("div");
    const inside = document.createElement("button");
    holder.append(inside);
    document.body.append(holder);
    hook.result.current.undoHistoryRef.current = holder;

    act(() => hook.result.current.setUndoHistoryOpen(true));
    fireEvent.mouseDown(inside);
    expect(hook.result.current.undoHistoryOpen).toBe(true);
    fireEvent.mouseDown(document.body);
    expect(hook.result.current.undoHistoryOpen).toBe(false);
    holder.remove();
  });
});
