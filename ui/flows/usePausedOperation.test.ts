import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { installBridge } from "../test/bridge";
import { frameMocks, useTestFrame } from "../test/frameHarness";
import { logged, repoAt, wireResult } from "../test/frameServices";
import { openOf, type PausedOperation } from "../frame/frameModel";
import { usePausedOperation } from "./usePausedOperation";

const R = "/src/app";

function setup(log: string[], op: PausedOperation) {
  const mocks = frameMocks(log);
  const hook = renderHook(() => {
    const frame = useTestFrame(log, mocks, repoAt(R));
    return { frame, paused: usePausedOperation(frame) };
  });
  act(() =>
    hook.result.current.frame.store.dispatch({ type: "open", dialog: { kind: "paused", op, abortChanges: null } }),
  );
  log.length = 0;
  const pausedNow = () => openOf(hook.result.current.frame.store.current(), "paused");
  const lastAction = () => hook.result.current.frame.store.current().lastAction;
  return { mocks, hook, pausedNow, lastAction };
}

const conflictAnswer = wireResult({ success: false, conflict: true, data: { branch: "main", files: ["a.txt"] } });
const hookRefusal = wireResult({ success: false, raw_stderr: "pre-commit: lint failed\n" });

describe("usePausedOperation continue", () => {
  it.each([
    ["merge", "continue_merge"],
    ["rebase", "continue_rebase"],
    ["revert", "continue_revert"],
  ] as const)("a %s still conflicted only explains the conflict and stays paused", async (kind, cmd) => {
    const log: string[] = [];
    installBridge(logged(log, { [cmd]: conflictAnswer, rebase_status: { in_progress: true, current: 2, total: 3 } }));
    const { hook, pausedNow } = setup(log, { kind, target: "feature" });
    await act(() => hook.result.current.paused.handleContinuePausedOp());
    expect(log).toEqual([
      "busy conflictContinue",
      `call ${cmd}`,
      ...(kind === "rebase" ? ["call rebase_status"] : []),
      `explain ${kind} failed`,
      "busy null",
    ]);
    expect(pausedNow()?.op.kind).toBe(kind);
  });

  it("finishes a paused merge: closes the dialog, explains it with what the merge brought, refreshes and pulses", async () => {
    const log: string[] = [];
    installBridge(logged(log, { continue_merge: wireResult({ data: { branch: "main", after: "abc1234" } }) }));
    const { hook, pausedNow, lastAction, mocks } = setup(log, {
      kind: "merge",
      target: "origin/main",
      context: { branch: "main", commits: 3 },
    });
    await act(() => hook.result.current.paused.handleContinuePausedOp());
    expect(log).toEqual([
      "busy conflictContinue",
      "call continue_merge",
      "explain merge",
      "close paused",
      `refresh ${R}`,
      "pulse",
      "busy null",
    ]);
    expect(pausedNow()).toBeNull();
    expect(lastAction()?.result).toBe("merged origin/main into main: 3 commits, no conflicts.");
    expect(mocks.recordUndo).not.toHaveBeenCalled();
  });

  it("tells a merge that went on from conflicts by the files the user resolved, never as one without conflicts", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        continue_merge: wireResult({ data: { branch: "main", after: "abc1234", resolved: ["a.txt", "src/b.txt"] } }),
      }),
    );
    const { hook, lastAction } = setup(log, {
      kind: "merge",
      target: "feature-x",
      context: { branch: "main", commits: 1 },
    });
    await act(() => hook.result.current.paused.handleContinuePausedOp());
    expect(lastAction()?.result).toBe(
      "merged feature-x into main: 1 commit, with the conflicts in a.txt, src/b.txt resolved.",
    );
    expect(lastAction()?.steps).toEqual([
      "checked how main and feature-x relate",
      "combined feature-x's 1 commit into main",
      "stopped on conflicts in a.txt, src/b.txt, which you resolved",
      "main now has a new merge commit joining both histories",
    ]);
  });

  it("explains a finished revert with the commits it reverted, and records its undo only when the answer allows", async () => {
    const log: string[] = [];
    installBridge(logged(log, { continue_revert: wireResult({ data: { branch: "main", after: "abc1234" } }) }));
    const { hook, lastAction } = setup(log, {
      kind: "revert",
      target: "1234567",
      context: { branch: "main", commits: 2 },
    });
    await act(() => hook.result.current.paused.handleContinuePausedOp());
    expect(lastAction()?.result).toBe("reverted 2 commits back to 1234567.");
    expect(log.filter((line) => line.startsWith("record"))).toEqual([]);
  });

  it.each([
    ["merge", "continue_merge", "rev-parse -q --verify MERGE_HEAD"],
    ["revert", "continue_revert", "rev-parse -q --verify REVERT_HEAD"],
  ] as const)(
    "keeps a %s paused with git's reason when git refuses to go on without conflicts",
    async (kind, cmd, question) => {
      const log: string[] = [];
      const bridge = installBridge(
        logged(log, {
          [cmd]: hookRefusal,
          run_raw_command: { command: `git ${question}`, success: true, stdout: "abc\n", stderr: "" },
        }),
      );
      const { hook, pausedNow, lastAction } = setup(log, { kind, target: "topic" });
      await act(() => hook.result.current.paused.handleContinuePausedOp());
      expect(bridge.calls.find((c) => c.cmd === "run_raw_command")?.args).toEqual({ repoPath: R, input: question });
      expect(pausedNow()?.op).toMatchObject({ kind, target: "topic", stopReason: "pre-commit: lint failed" });
      expect(lastAction()).toMatchObject({ isError: true, result: "pre-commit: lint failed" });
      // The failure is still refreshed, but nothing pulses.
      expect(log.slice(-2)).toEqual([`refresh ${R}`, "busy null"]);
    },
  );

  it("closes the dialog after a refused continue once git says nothing is in progress any more", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        continue_merge: hookRefusal,
        run_raw_command: { command: "git rev-parse", success: false, stdout: "", stderr: "" },
      }),
    );
    const { hook, pausedNow } = setup(log, { kind: "merge", target: "topic" });
    await act(() => hook.result.current.paused.handleContinuePausedOp());
    expect(pausedNow()).toBeNull();
  });

  it("shows a rejected continue as a failure and stays paused", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        continue_rebase: () => {
          throw "internal error: task 3 panicked";
        },
      }),
    );
    const { hook, pausedNow, lastAction } = setup(log, { kind: "rebase", target: "main" });
    await act(() => hook.result.current.paused.handleContinuePausedOp());
    expect(log).toEqual(["busy conflictContinue", "call continue_rebase", "explain rebase failed", "busy null"]);
    expect(lastAction()?.result).toBe("internal error: task 3 panicked");
    expect(pausedNow()).not.toBeNull();
  });
});

describe("usePausedOperation abort", () => {
  it.each([
    ["merge", "abort_merge", null],
    ["rebase", "abort_rebase", null],
    ["revert", "abort_revert", null],
  ] as const)("aborts a %s, empties the panel and refreshes, with no pulse", async (kind, cmd, answer) => {
    const log: string[] = [];
    installBridge(logged(log, { [cmd]: answer }));
    const { hook, pausedNow } = setup(log, { kind, target: "x" });
    await act(() => hook.result.current.paused.handleAbortPausedOp());
    expect(log).toEqual([
      "busy conflictAbort",
      `call ${cmd}`,
      "close paused",
      "last null",
      `refresh ${R}`,
      "busy null",
    ]);
    expect(pausedNow()).toBeNull();
  });

  it.each([
    ["merge", "abort_merge"],
    ["rebase", "abort_rebase"],
    ["revert", "abort_revert"],
  ] as const)(
    "holds a %s abort that would throw away changes made since the pause, then sends the confirmed list",
    async (kind, cmd) => {
      const log: string[] = [];
      const bridge = installBridge(
        logged(log, {
          [cmd]: (args: Record<string, unknown>) =>
            args.discardFiles === undefined ? { changed_since_pause: ["notes.txt"] } : null,
        }),
      );
      const { hook, pausedNow } = setup(log, { kind, target: "x" });
      await act(() => hook.result.current.paused.handleAbortPausedOp());
      expect(pausedNow()?.abortChanges).toEqual(["notes.txt"]);
      expect(log).not.toContain(`refresh ${R}`);
      await act(() => hook.result.current.paused.handleAbortPausedOp());
      expect(bridge.calls.at(-1)?.args).toEqual({ repoPath: R, discardFiles: ["notes.txt"] });
      expect(pausedNow()).toBeNull();
    },
  );

  it("calls the abort off when the user keeps the changes", async () => {
    const log: string[] = [];
    installBridge(logged(log, { abort_rebase: { changed_since_pause: ["a.txt"] } }));
    const { hook, pausedNow } = setup(log, { kind: "rebase", target: "x" });
    await act(() => hook.result.current.paused.handleAbortPausedOp());
    act(() => hook.result.current.paused.keepPausedChanges());
    expect(pausedNow()?.abortChanges).toBeNull();
  });
});
