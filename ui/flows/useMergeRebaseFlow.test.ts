import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../test/bridge";
import { deferred } from "../test/deferred";
import { frameMocks, useTestFrame } from "../test/frameHarness";
import { logged, repoAt, wireResult } from "../test/frameServices";
import { openOf } from "../frame/frameModel";
import { REBASE_PROGRESS_POLL_MS, useMergeRebaseFlow } from "./useMergeRebaseFlow";

const R = "/src/app";

function setup(log: string[]) {
  const mocks = frameMocks(log);
  const hook = renderHook(() => {
    const frame = useTestFrame(log, mocks, repoAt(R));
    return { frame, flow: useMergeRebaseFlow(frame) };
  });
  const model = () => hook.result.current.frame.store.current();
  return { mocks, hook, model };
}

const mergePreviewWire = { outcome: "clean", commits: 2, files: [], current_branch: "main" };
const preflightWire = (pushed: number) => ({
  current_branch: "feature",
  target: "main",
  total_commits: 3,
  already_pushed_count: pushed,
  has_upstream: pushed > 0,
  upstream: pushed > 0 ? "origin/feature" : null,
});

afterEach(() => {
  vi.useRealTimers();
});

describe("useMergeRebaseFlow merge", () => {
  it("opens the confirmation once the preview answers, then loads the files the merge brings", async () => {
    const log: string[] = [];
    installBridge(logged(log, { merge_preview: mergePreviewWire }));
    const { hook, model } = setup(log);
    await act(() => hook.result.current.flow.handlePickMergeTarget("dev"));
    expect(openOf(model(), "merge")).toEqual({
      kind: "merge",
      target: "dev",
      preview: { outcome: "clean", commits: 2, files: [], currentBranch: "main" },
    });
    expect(log).toEqual(["call merge_preview", "open merge", `preview ${R} HEAD...dev`]);
  });

  it("shows a rejected preview as a failure and opens nothing", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        merge_preview: () => {
          throw "fatal: ambiguous argument 'HEAD..nope'";
        },
      }),
    );
    const { hook, model } = setup(log);
    await act(() => hook.result.current.flow.handlePickMergeTarget("nope"));
    expect(model().open).toBeNull();
    expect(model().lastAction).toMatchObject({
      kind: "merge",
      isError: true,
      result: "fatal: ambiguous argument 'HEAD..nope'",
    });
  });

  it("drops a preview that answers after another repository was entered", async () => {
    const log: string[] = [];
    const answer = deferred<unknown>();
    installBridge(logged(log, { merge_preview: () => answer.promise }));
    const { hook, model } = setup(log);
    let pick!: Promise<void>;
    act(() => {
      pick = hook.result.current.flow.handlePickMergeTarget("dev");
    });
    act(() => hook.result.current.frame.store.dispatch({ type: "enter", repo: repoAt("/src/other") }));
    await act(async () => {
      answer.resolve(mergePreviewWire);
      await pick;
    });
    expect(model().open).toBeNull();
  });

  it("merges: closes the confirmation first, explains, refreshes and pulses, records nothing", async () => {
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, {
        merge_preview: mergePreviewWire,
        merge_branch: wireResult({ data: { commits: 2, fastForward: true } }),
      }),
    );
    const { hook, mocks } = setup(log);
    await act(() => hook.result.current.flow.handlePickMergeTarget("dev"));
    log.length = 0;
    await act(() => hook.result.current.flow.confirmMerge());
    expect(bridge.calls.at(-1)).toEqual({ cmd: "merge_branch", args: { repoPath: R, target: "dev" } });
    expect(log).toEqual([
      "close merge",
      "busy merge",
      "call merge_branch",
      "explain merge",
      `refresh ${R}`,
      "pulse",
      "busy null",
    ]);
    expect(mocks.recordUndo).not.toHaveBeenCalled();
  });

  it("pauses a merge that conflicts, with the preview's branch and count, and refreshes without a pulse", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        merge_preview: { ...mergePreviewWire, outcome: "conflict", files: ["a.txt"] },
        merge_branch: wireResult({
          success: false,
          conflict: true,
          data: { branch: "main", files: ["a.txt"], target: "dev" },
        }),
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.flow.handlePickMergeTarget("dev"));
    log.length = 0;
    await act(() => hook.result.current.flow.confirmMerge());
    expect(log).toEqual([
      "close merge",
      "busy merge",
      "call merge_branch",
      "explain merge failed",
      'paused {"kind":"merge","target":"dev","context":{"branch":"main","commits":2}}',
      `refresh ${R}`,
      "busy null",
    ]);
  });

  it("runs a double-clicked merge once", async () => {
    const log: string[] = [];
    const answer = deferred<unknown>();
    installBridge(logged(log, { merge_preview: mergePreviewWire, merge_branch: () => answer.promise }));
    const { hook } = setup(log);
    await act(() => hook.result.current.flow.handlePickMergeTarget("dev"));
    let first!: Promise<void>;
    act(() => {
      first = hook.result.current.flow.confirmMerge();
    });
    await act(() => hook.result.current.flow.confirmMerge());
    await act(async () => {
      answer.resolve(wireResult({ data: { commits: 1 } }));
      await first;
    });
    expect(log.filter((line) => line === "call merge_branch")).toHaveLength(1);
  });
});

describe("useMergeRebaseFlow rebase", () => {
  it.each([
    [2, "warning"],
    [0, "plan"],
  ] as const)("with %d commits already pushed opens at the %s step", async (pushed, step) => {
    const log: string[] = [];
    installBridge(logged(log, { rebase_preflight: preflightWire(pushed) }));
    const { hook, model } = setup(log);
    await act(() => hook.result.current.flow.handlePickRebaseTarget("main"));
    expect(openOf(model(), "rebase")?.step).toBe(step);
    expect(log).toEqual(["call rebase_preflight", "open rebase", `preview ${R} main...HEAD`]);
    act(() => hook.result.current.flow.confirmRebaseWarning());
    expect(openOf(model(), "rebase")?.step).toBe("plan");
  });

  it("rebases, telling where it stands while it runs, and stops asking once it answered", async () => {
    vi.useFakeTimers();
    const log: string[] = [];
    const answer = deferred<unknown>();
    installBridge(
      logged(log, {
        rebase_preflight: preflightWire(0),
        rebase_status: { in_progress: true, current: 1, total: 3 },
        rebase_branch: () => answer.promise,
      }),
    );
    const { hook, model } = setup(log);
    await act(() => hook.result.current.flow.handlePickRebaseTarget("main"));
    let run!: Promise<void>;
    act(() => {
      run = hook.result.current.flow.confirmRebasePlan();
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(REBASE_PROGRESS_POLL_MS);
    });
    expect(model().rebaseProgress).toEqual({ current: 1, total: 3 });
    await act(async () => {
      answer.resolve(wireResult({ data: { commits: 3 } }));
      await run;
    });
    expect(model().rebaseProgress).toBeNull();
    const polls = log.filter((line) => line === "call rebase_status").length;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(REBASE_PROGRESS_POLL_MS * 3);
    });
    expect(log.filter((line) => line === "call rebase_status")).toHaveLength(polls);
    expect(log.slice(-3)).toEqual([`refresh ${R}`, "pulse", "busy null"]);
  });

  it("keeps a rebase git stopped for another reason paused, with git's reason", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        rebase_preflight: preflightWire(0),
        rebase_status: { in_progress: true, current: 1, total: 3 },
        rebase_branch: wireResult({ success: false, raw_stderr: "error: untracked file would be overwritten" }),
      }),
    );
    const { hook, model } = setup(log);
    await act(() => hook.result.current.flow.handlePickRebaseTarget("main"));
    await act(() => hook.result.current.flow.confirmRebasePlan());
    expect(openOf(model(), "paused")?.op).toEqual({
      kind: "rebase",
      target: "main",
      context: { branch: "feature", commits: 3 },
      stopReason: "error: untracked file would be overwritten",
    });
  });
});
