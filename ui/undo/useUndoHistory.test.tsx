import { act, fireEvent, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { installBridge } from "../test/bridge";
import { deferred } from "../test/deferred";
import { useCallback, useLayoutEffect, useMemo } from "react";
import { useActionRunner } from "../frame/actionRunner";
import { INITIAL_FRAME, type FrameAction } from "../frame/frameModel";
import { useFrameModel, type FrameStore } from "../frame/useFrameModel";
import { describeAction, frameMocks } from "../test/frameHarness";
import { logged, repoAt, wireResult } from "../test/frameServices";
import type { RepoInfo } from "../commands/records";
import type { UndoAction } from "./undoModel";
import { useUndoActions, useUndoHistory } from "./useUndoHistory";

const A = "/src/a";
const B = "/src/b";

function storedEntry(n: number, action: UndoAction = { kind: "commit", targetHash: `h${n}` }) {
  return { id: `e${n}`, kind: action.kind, action, label: "undo commit", timestamp_ms: 1000 + n };
}

// The history and its actions on a frame model and runner, the way the frame composes them; a new `repo` prop
// enters that repository.
function setup(repo: RepoInfo | null, log: string[] = []) {
  const services = frameMocks(log);
  const hook = renderHook(
    (props: { repo: RepoInfo | null }) => {
      const store = useEnteredStore(log, props.repo);
      const history = useUndoHistory({ store });
      const runner = useActionRunner({
        store,
        refresh: services.refresh,
        pulseHead: services.pulseHead,
        recordUndo: history.recordUndo,
      });
      const actions = useUndoActions({ store, runner, history });
      return {
        ...history,
        ...actions,
        undoConfirming: history.undoConfirmation?.item ?? null,
        undoCheck: history.undoConfirmation?.check ?? null,
        model: store.current(),
      };
    },
    { initialProps: { repo } },
  );
  return { services, hook, log };
}

function useEnteredStore(log: string[], open: RepoInfo | null): FrameStore {
  const inner = useFrameModel({ ...INITIAL_FRAME, repo: open, session: 1 });
  const { dispatch: innerDispatch } = inner;
  const dispatch = useCallback(
    (action: FrameAction) => {
      const line = describeAction(action);
      if (line !== null) log.push(line);
      innerDispatch(action);
    },
    [log, innerDispatch],
  );
  const path = open?.path ?? null;
  useLayoutEffect(() => {
    if ((inner.current().repo?.path ?? null) === path) return;
    innerDispatch(open === null ? { type: "leave" } : { type: "enter", repo: open });
  });
  return useMemo(() => ({ ...inner, dispatch }), [inner, dispatch]);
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
    expect(hook.result.current.lastUndo).toEqual({
      id: "e0",
      action: { kind: "commit", targetHash: "h0" },
      timestampMs: 1000,
    });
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
      load_undo_history: [
        storedEntry(1),
        { id: "odd", kind: "rebase", action: { kind: "rebase" }, label: "x", timestamp_ms: 5 },
      ],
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

/** A check as `undo_preflight` answers it (wire form). */
function checkWire(overrides: Record<string, unknown> = {}) {
  return {
    status: "ready",
    reason: "",
    recorded: true,
    branch: "main",
    commits: [],
    commit_count: 0,
    already_pushed_count: 0,
    merges: 0,
    stash_ref: "",
    stash_message: "",
    state: "S1",
    ...overrides,
  };
}

/** Answers every check with `check` for the picked entry (and ready for a whole list's prune). */
function preflight(check: Record<string, unknown> = checkWire()) {
  return (args: Record<string, unknown>) => (args.actions as unknown[]).map(() => check);
}

describe("useUndoHistory undoing", () => {
  it.each<[string, UndoAction]>([
    ["a pull", { kind: "pull", targetHash: "a".repeat(40), branch: "main", head: "b".repeat(40) }],
    ["a soft reset", { kind: "reset", targetHash: "c".repeat(40), mode: "soft", branch: "main", head: "d".repeat(40) }],
    ["a commit", { kind: "commit", targetHash: "ddddddd" }],
    ["a stash", { kind: "stash", stashCommit: "e".repeat(40) }],
    ["a switch", { kind: "switchBranch", targetBranch: "main" }],
    ["a new branch", { kind: "createBranch", name: "feature", startPoint: "main" }],
  ])(
    "checks %s, then undoes it against the checked state, explains it and removes the entry",
    async (_name, action) => {
      const log: string[] = [];
      const bridge = installBridge(
        logged(log, {
          load_undo_history: [storedEntry(9, action), storedEntry(8)],
          save_undo_history: null,
          undo_preflight: preflight(),
          run_undo: wireResult({ command: "git undo-ish" }),
        }),
      );
      const { hook } = setup(repoAt(A), log);
      await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(2));
      await act(() => hook.result.current.pickUndo("e9"));
      expect(bridge.calls.find((c) => c.cmd === "undo_preflight")?.args).toEqual({ repoPath: A, actions: [action] });
      expect(hook.result.current.undoConfirming?.id).toBe("e9");
      expect(hook.result.current.undoCheck?.state).toBe("S1");

      await act(() => hook.result.current.handleUndo("e9"));
      expect(bridge.calls.find((c) => c.cmd === "run_undo")?.args).toEqual({
        repoPath: A,
        action,
        expectedState: "S1",
      });
      expect(hook.result.current.undoConfirming).toBeNull();
      expect(log).toEqual([
        "call load_undo_history",
        "busy undoCheck",
        "call undo_preflight",
        "open undoConfirm",
        "busy null",
        "close undoConfirm",
        "busy undo",
        "call run_undo",
        "call save_undo_history",
        "explain undo",
        "call undo_preflight",
        `refresh ${A}`,
        "pulse",
        "busy null",
      ]);
      expect(hook.result.current.undoHistory.map((i) => i.id)).toEqual(["e8"]);
      expect(savesOf(bridge)[0]!.entries).toEqual([storedEntry(8)]);
    },
  );

  it("undoes an entry that is not the newest and keeps the newest as the last one", async () => {
    const stored = Array.from({ length: 25 }, (_, i) => storedEntry(i));
    const bridge = installBridge({
      load_undo_history: stored,
      save_undo_history: null,
      undo_preflight: preflight(),
      run_undo: wireResult(),
    });
    const { hook } = setup(repoAt(A));
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(25));
    await act(() => hook.result.current.pickUndo("e5"));
    await act(() => hook.result.current.handleUndo("e5"));
    expect(hook.result.current.lastUndo?.id).toBe("e0");
    expect((savesOf(bridge)[0]!.entries as unknown[]).length).toBe(24);
    act(() => hook.result.current.recordUndo({ kind: "stash" }));
    expect((savesOf(bridge)[1]!.entries as unknown[]).length).toBe(20);
  });

  it.each<[string, UndoAction, Record<string, unknown>, boolean]>([
    ["git refuses", { kind: "pull", targetHash: "aaaaaaa" }, { raw_stderr: "you have uncommitted changes" }, true],
    ["the state moved", { kind: "commit", targetHash: "aaaaaaa" }, { data: { refusal: "moved" } }, true],
    ["it is blocked now", { kind: "commit", targetHash: "aaaaaaa" }, { data: { refusal: "blocked" } }, true],
    ["its action no longer stands", { kind: "commit", targetHash: "aaaaaaa" }, { data: { refusal: "stale" } }, false],
    [
      "a push revert fails and is backed out",
      { kind: "push", targetHash: "aaaaaaa" },
      { raw_stderr: "revert failed" },
      true,
    ],
    ["a push can't reach the remote", { kind: "push", targetHash: "aaaaaaa" }, { network_error: true }, true],
    ["a push undo is refused", { kind: "push", targetHash: "aaaaaaa" }, { data: { refusal: "moved" } }, true],
  ])("when %s the entry stays only if nothing ran, and nothing pulses", async (_name, action, answer, stays) => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        load_undo_history: [storedEntry(1, action)],
        save_undo_history: null,
        undo_preflight: preflight(),
        run_undo: wireResult({ success: false, ...answer }),
      }),
    );
    const { hook, services } = setup(repoAt(A), log);
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(1));
    await act(() => hook.result.current.pickUndo("e1"));
    await act(() => hook.result.current.handleUndo("e1"));
    expect(log.filter((line) => line.startsWith("explain undo"))).toHaveLength(1);
    expect(services.refresh).toHaveBeenCalledTimes(1);
    expect(services.pulseHead).not.toHaveBeenCalled();
    expect(hook.result.current.undoHistory).toHaveLength(stays ? 1 : 0);
  });

  it("keeps a push undo whose push was refused after its revert, telling the entry and the user which revert stays", async () => {
    const log: string[] = [];
    const kept = "4".repeat(40);
    const action: UndoAction = {
      kind: "push",
      targetHash: "1".repeat(40),
      branch: "main",
      head: "2".repeat(40),
      pushedTo: { remote: "origin", branch: "refs/heads/main", trackingRef: "refs/remotes/origin/main" },
    };
    const bridge = installBridge(
      logged(log, {
        load_undo_history: [storedEntry(1, action), storedEntry(2)],
        save_undo_history: null,
        undo_preflight: preflight(),
        run_undo: wireResult({
          success: false,
          non_fast_forward: true,
          command: "git revert --no-edit a..b && git push origin refs/heads/main:refs/heads/main",
          data: { remote: "origin/main", rewound: false, pushed: false, revertKept: kept, branch: "main" },
        }),
      }),
    );
    const { hook, services } = setup(repoAt(A), log);
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(2));
    await act(() => hook.result.current.pickUndo("e1"));
    await act(() => hook.result.current.handleUndo("e1"));
    expect(hook.result.current.undoHistory.map((i) => i.action)).toEqual([
      { ...action, reverted: kept },
      storedEntry(2).action,
    ]);
    expect(savesOf(bridge).at(-1)!.entries).toEqual([
      { ...storedEntry(1, action), action: { ...action, reverted: kept }, label: "undo push" },
      storedEntry(2),
    ]);
    expect(hook.result.current.model.lastAction?.result).toBe(
      "origin/main has commits you don't have yet. pull them in first, then push again. the revert commit 4444444 " +
        "stays on main and isn't pushed. once the push can go through, undo again to push it.",
    );
    expect(services.pulseHead).not.toHaveBeenCalled();

    // The next undo of it sends the entry that knows its revert.
    await act(() => hook.result.current.pickUndo("e1"));
    expect(bridge.calls.filter((c) => c.cmd === "undo_preflight").at(-1)?.args).toEqual({
      repoPath: A,
      actions: [{ ...action, reverted: kept }],
    });
  });

  it("hands a push undo whose revert stops on conflicts to the paused revert", async () => {
    const log: string[] = [];
    const upstream = "1".repeat(40);
    installBridge(
      logged(log, {
        load_undo_history: [
          storedEntry(1, { kind: "push", targetHash: upstream, branch: "main", head: "2".repeat(40) }),
        ],
        save_undo_history: null,
        undo_preflight: preflight(),
        run_undo: wireResult({ success: false, conflict: true, data: { target: upstream, files: ["a.txt"] } }),
      }),
    );
    const { hook } = setup(repoAt(A), log);
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(1));
    await act(() => hook.result.current.pickUndo("e1"));
    await act(() => hook.result.current.handleUndo("e1"));
    expect(hook.result.current.model.open).toEqual({
      kind: "paused",
      op: { kind: "revert", target: upstream },
      abortChanges: null,
    });
    expect(hook.result.current.undoHistory).toEqual([]);
  });

  it("runs a confirmed undo once however often its button is pressed", async () => {
    const answer = deferred<unknown>();
    const bridge = installBridge({
      load_undo_history: [storedEntry(1, { kind: "stash", stashCommit: "e".repeat(40) }), storedEntry(2)],
      save_undo_history: null,
      undo_preflight: preflight(),
      run_undo: () => answer.promise,
    });
    const { hook } = setup(repoAt(A));
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(2));
    await act(() => hook.result.current.pickUndo("e1"));
    let first!: Promise<void>;
    let second!: Promise<void>;
    act(() => {
      first = hook.result.current.handleUndo("e1");
      second = hook.result.current.handleUndo("e1");
    });
    // A pick while it runs opens nothing either.
    await act(() => hook.result.current.pickUndo("e2"));
    await act(async () => {
      answer.resolve(wireResult());
      await Promise.all([first, second]);
    });
    expect(bridge.calls.filter((c) => c.cmd === "run_undo")).toHaveLength(1);
    expect(hook.result.current.undoConfirming).toBeNull();
    // Nothing runs without a confirmation of its own.
    await act(() => hook.result.current.handleUndo("e2"));
    expect(bridge.calls.filter((c) => c.cmd === "run_undo")).toHaveLength(1);
  });

  it("shows why an entry that no longer stands can't be undone, drops it and runs nothing", async () => {
    const bridge = installBridge({
      load_undo_history: [storedEntry(1), storedEntry(2)],
      save_undo_history: null,
      undo_preflight: preflight(
        checkWire({ status: "stale", reason: "that commit is no longer on main, so there's nothing to undo." }),
      ),
      run_undo: wireResult(),
    });
    const { hook } = setup(repoAt(A));
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(2));
    await act(() => hook.result.current.pickUndo("e1"));
    expect(hook.result.current.undoConfirming?.id).toBe("e1");
    expect(hook.result.current.undoCheck?.status).toBe("stale");
    expect(hook.result.current.undoHistory.map((i) => i.id)).toEqual(["e2"]);
    expect(savesOf(bridge)).toEqual([{ repoPath: A, entries: [storedEntry(2)] }]);
    await act(() => hook.result.current.handleUndo("e1"));
    act(() => hook.result.current.cancelUndo());
    expect(hook.result.current.undoConfirming).toBeNull();
    expect(bridge.calls.filter((c) => c.cmd === "run_undo")).toEqual([]);
  });

  it("drops, after an undo, the other entries whose action it took", async () => {
    const bridge = installBridge({
      load_undo_history: [storedEntry(1, { kind: "pull", targetHash: "aaaaaaa" }), storedEntry(2), storedEntry(3)],
      save_undo_history: null,
      undo_preflight: (args: Record<string, unknown>) => {
        const actions = args.actions as unknown[];
        // The pick asks about one entry; the later check about the two left, of which the first is gone.
        return actions.length === 1 ? [checkWire()] : [checkWire({ status: "stale" }), checkWire()];
      },
      run_undo: wireResult(),
    });
    const { hook } = setup(repoAt(A));
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(3));
    await act(() => hook.result.current.pickUndo("e1"));
    await act(() => hook.result.current.handleUndo("e1"));
    await waitFor(() => expect(hook.result.current.undoHistory.map((i) => i.id)).toEqual(["e3"]));
    expect(savesOf(bridge).at(-1)).toEqual({ repoPath: A, entries: [storedEntry(3)] });
  });

  it("ends a rejected undo at once: busy cleared, entry kept, the rejection shown, nothing refreshed", async () => {
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, {
        load_undo_history: [storedEntry(1)],
        save_undo_history: null,
        undo_preflight: preflight(),
        run_undo: () => {
          throw "internal error: task 7 panicked";
        },
      }),
    );
    const { hook } = setup(repoAt(A), log);
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(1));
    await act(() => hook.result.current.pickUndo("e1"));
    await act(() => hook.result.current.handleUndo("e1"));
    expect(log.slice(-4)).toEqual(["busy undo", "call run_undo", "explain undo failed", "busy null"]);
    expect(hook.result.current.undoHistory).toHaveLength(1);
    expect(savesOf(bridge)).toEqual([]);
  });

  it("does nothing for an id that is not in the list", async () => {
    const log: string[] = [];
    installBridge(logged(log, { load_undo_history: [storedEntry(1)] }));
    const { hook } = setup(repoAt(A), log);
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(1));
    await act(() => hook.result.current.pickUndo("nope"));
    await act(() => hook.result.current.handleUndo("nope"));
    expect(log).toEqual(["call load_undo_history"]);
  });

  it("stores nothing in a repository opened while the undo ran, but removes the entry from its own file", async () => {
    const answer = deferred<unknown>();
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, {
        load_undo_history: (args: Record<string, unknown>) =>
          args.repoPath === A ? [storedEntry(1, { kind: "stash" }), storedEntry(2)] : [],
        save_undo_history: null,
        undo_preflight: preflight(),
        run_undo: () => answer.promise,
      }),
    );
    const { hook, services } = setup(repoAt(A), log);
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(2));
    await act(() => hook.result.current.pickUndo("e1"));
    let undo!: Promise<void>;
    act(() => {
      undo = hook.result.current.handleUndo("e1");
    });
    hook.rerender({ repo: repoAt(B) });
    await act(async () => {
      answer.resolve(wireResult());
      await undo;
    });
    expect(log.some((line) => line.startsWith("explain"))).toBe(false);
    expect(services.refresh).not.toHaveBeenCalled();
    expect(log.filter((line) => line.startsWith("busy"))).toEqual([
      "busy undoCheck",
      "busy null",
      "busy undo",
      "busy null",
    ]);
    expect(savesOf(bridge)).toEqual([{ repoPath: A, entries: [storedEntry(2)] }]);
  });
});

describe("useUndoHistory confirmation and list", () => {
  it("forgets the entry being confirmed when it leaves the list", async () => {
    installBridge({
      load_undo_history: [storedEntry(1), storedEntry(2)],
      save_undo_history: null,
      undo_preflight: preflight(),
    });
    const { hook } = setup(repoAt(A));
    await waitFor(() => expect(hook.result.current.undoHistory).toHaveLength(2));
    await act(() => hook.result.current.pickUndo("e2"));
    expect(hook.result.current.undoConfirming?.id).toBe("e2");
    hook.rerender({ repo: repoAt(B) });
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
