import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../../test/bridge";
import { deferred } from "../../test/deferred";
import { fakeServices, logged, repoAt, wireResult } from "../../test/frameServices";
import type { RepoInfo } from "../records";
import { REBASE_PROGRESS_POLL_MS, useMergeRebaseFlow } from "./useMergeRebaseFlow";

const R = "/src/app";

function setup(log: string[], repo: RepoInfo | null = repoAt(R)) {
  const services = fakeServices(log);
  const hook = renderHook((props: { repo: RepoInfo | null }) => useMergeRebaseFlow({ ...services, repo: props.repo }), {
    initialProps: { repo },
  });
  return { services, hook };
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
    const bridge = installBridge(logged(log, { merge_preview: mergePreviewWire }));
    const { hook } = setup(log);
    await act(() => hook.result.current.handlePickMergeTarget("dev"));
    expect(bridge.calls).toEqual([{ cmd: "merge_preview", args: { repoPath: R, target: "dev" } }]);
    expect(hook.result.current.mergeConfirm).toEqual({
      target: "dev",
      preview: { outcome: "clean", commits: 2, files: [], currentBranch: "main" },
    });
    expect(log).toEqual(["call merge_preview", `preview ${R} HEAD...dev`]);
  });

  it("opens nothing and sets no busy value when the preview is rejected", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        merge_preview: () => {
          throw "fatal: ambiguous argument 'HEAD..nope'";
        },
      }),
    );
    const { hook } = setup(log);
    await act(() => expect(hook.result.current.handlePickMergeTarget("nope")).rejects.toThrow("ambiguous"));
    expect(hook.result.current.mergeConfirm).toBeNull();
    expect(log).toEqual(["call merge_preview"]);
  });

  it("drops a preview that answers after another repository was opened", async () => {
    const log: string[] = [];
    const answer = deferred<unknown>();
    installBridge(logged(log, { merge_preview: () => answer.promise }));
    const { hook } = setup(log);
    let pick!: Promise<void>;
    act(() => {
      pick = hook.result.current.handlePickMergeTarget("dev");
    });
    hook.rerender({ repo: repoAt("/src/other") });
    await act(async () => {
      answer.resolve(mergePreviewWire);
      await pick;
    });
    expect(hook.result.current.mergeConfirm).toBeNull();
    expect(log).toEqual(["call merge_preview"]);
  });

  it("merges: closes the confirmation first, explains, refreshes and pulses, records nothing", async () => {
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, {
        merge_preview: mergePreviewWire,
        merge_branch: wireResult({ data: { commits: 2, fastForward: true } }),
      }),
    );
    const { hook, services } = setup(log);
    await act(() => hook.result.current.handlePickMergeTarget("dev"));
    log.length = 0;
    await act(() => hook.result.current.confirmMerge());
    expect(bridge.calls.at(-1)).toEqual({ cmd: "merge_branch", args: { repoPath: R, target: "dev" } });
    expect(log).toEqual([
      "previewFiles null",
      "busy merge",
      "call merge_branch",
      "explain merge",
      `refresh ${R}`,
      "pulse",
      "busy null",
    ]);
    expect(hook.result.current.mergeConfirm).toBeNull();
    expect(services.recordUndo).not.toHaveBeenCalled();
  });

  it("pauses a merge that conflicts: paused operation, conflict explanation, refresh, no pulse", async () => {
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
    const { hook, services } = setup(log);
    await act(() => hook.result.current.handlePickMergeTarget("dev"));
    log.length = 0;
    await act(() => hook.result.current.confirmMerge());
    expect(log).toEqual([
      "previewFiles null",
      "busy merge",
      "call merge_branch",
      'paused {"kind":"merge","target":"dev","context":{"branch":"main","commits":2}}',
      "last merge",
      `refresh ${R}`,
      "busy null",
    ]);
    expect(services.setLastAction.mock.calls[0]![0]!.isError).toBe(true);
  });

  it("leaves busy cleared and the confirmation closed when the merge is rejected", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        merge_preview: mergePreviewWire,
        merge_branch: () => {
          throw "couldn't read the current branch";
        },
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.handlePickMergeTarget("dev"));
    log.length = 0;
    await act(() => expect(hook.result.current.confirmMerge()).rejects.toThrow("current branch"));
    expect(log).toEqual(["previewFiles null", "busy merge", "call merge_branch", "busy null"]);
    expect(hook.result.current.mergeConfirm).toBeNull();
  });
});

describe("useMergeRebaseFlow rebase", () => {
  it.each([
    [2, "warning"],
    [0, "plan"],
  ] as const)("with %d commits already pushed opens at the %s step", async (pushed, step) => {
    const log: string[] = [];
    installBridge(logged(log, { rebase_preflight: preflightWire(pushed) }));
    const { hook } = setup(log);
    await act(() => hook.result.current.handlePickRebaseTarget("main"));
    expect(hook.result.current.rebaseFlow?.step).toBe(step);
    expect(hook.result.current.rebaseFlow?.preflight.alreadyPushedCount).toBe(pushed);
    expect(log).toEqual(["call rebase_preflight", `preview ${R} main...HEAD`]);
    act(() => hook.result.current.confirmRebaseWarning());
    expect(hook.result.current.rebaseFlow?.step).toBe("plan");
    expect(hook.result.current.rebaseFlow?.target).toBe("main");
  });

  it("asks the rebase's position every 300 ms while it runs and stops when it ends", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const log: string[] = [];
    const rebase = deferred<unknown>();
    const statuses = [deferred<unknown>(), deferred<unknown>(), deferred<unknown>()];
    let asked = 0;
    installBridge(
      logged(log, {
        rebase_preflight: preflightWire(0),
        rebase_branch: () => rebase.promise,
        rebase_status: () => statuses[asked++]!.promise,
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.handlePickRebaseTarget("main"));
    let run!: Promise<void>;
    act(() => {
      run = hook.result.current.confirmRebasePlan();
    });
    expect(hook.result.current.rebaseFlow).toBeNull();
    await act(async () => vi.advanceTimersByTime(REBASE_PROGRESS_POLL_MS - 1));
    expect(asked).toBe(0);
    await act(async () => vi.advanceTimersByTime(1));
    expect(asked).toBe(1);
    await act(async () => statuses[0]!.resolve({ in_progress: true, current: 1, total: 3 }));
    expect(hook.result.current.rebaseProgress).toEqual({ current: 1, total: 3 });
    await act(async () => vi.advanceTimersByTime(REBASE_PROGRESS_POLL_MS));
    expect(asked).toBe(2);

    await act(async () => {
      rebase.resolve(wireResult({ data: { commits: 3, branch: "feature", target: "main" } }));
      await run;
    });
    expect(hook.result.current.rebaseProgress).toBeNull();
    await act(async () => statuses[1]!.resolve({ in_progress: true, current: 2, total: 3 }));
    expect(hook.result.current.rebaseProgress).toBeNull();
    await act(async () => vi.advanceTimersByTime(REBASE_PROGRESS_POLL_MS * 3));
    expect(asked).toBe(2);
    expect(log.slice(-5)).toEqual(["call rebase_status", "explain rebase", `refresh ${R}`, "pulse", "busy null"]);
  });

  it("sends no status request when the rebase and its refresh end within 300 ms", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const log: string[] = [];
    installBridge(
      logged(log, {
        rebase_preflight: preflightWire(0),
        rebase_branch: wireResult(),
        rebase_status: { in_progress: false, current: 0, total: 0 },
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.handlePickRebaseTarget("main"));
    await act(() => hook.result.current.confirmRebasePlan());
    await act(async () => vi.advanceTimersByTime(REBASE_PROGRESS_POLL_MS * 2));
    expect(log).not.toContain("call rebase_status");
  });

  it("pauses a rebase that conflicts", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        rebase_preflight: preflightWire(0),
        rebase_branch: wireResult({
          success: false,
          conflict: true,
          data: { branch: "feature", files: ["a.txt"], target: "main" },
        }),
        rebase_status: { in_progress: true, current: 1, total: 3 },
      }),
    );
    const { hook, services } = setup(log);
    await act(() => hook.result.current.handlePickRebaseTarget("main"));
    log.length = 0;
    await act(() => hook.result.current.confirmRebasePlan());
    expect(log).toEqual([
      "previewFiles null",
      "busy rebase",
      "call rebase_branch",
      'paused {"kind":"rebase","target":"main","context":{"branch":"feature","commits":3}}',
      "call rebase_status",
      "last rebase",
      `refresh ${R}`,
      "busy null",
    ]);
    // Where it stopped is known, so the explanation names it.
    expect(services.setLastAction.mock.calls[0]![0]!.result).toMatch(
      /^git paused the rebase on commit 1 of 3\. a\.txt conflict\./,
    );
  });

  it.each([
    [true, ['paused {"kind":"rebase","target":"main","context":{"branch":"feature","commits":3}}']],
    [false, []],
  ])(
    "a rebase git stops without conflicts, still in progress: %s, is paused only while in progress",
    async (inProgress, paused) => {
      const log: string[] = [];
      installBridge(
        logged(log, {
          rebase_preflight: preflightWire(0),
          rebase_branch: wireResult({
            success: false,
            raw_stderr: "error: The following untracked working tree files would be overwritten by checkout",
          }),
          rebase_status: { in_progress: inProgress, current: 1, total: 3 },
        }),
      );
      const { hook } = setup(log);
      await act(() => hook.result.current.handlePickRebaseTarget("main"));
      log.length = 0;
      await act(() => hook.result.current.confirmRebasePlan());
      expect(log).toEqual([
        "previewFiles null",
        "busy rebase",
        "call rebase_branch",
        "call rebase_status",
        ...paused,
        "explain rebase",
        `refresh ${R}`,
        "busy null",
      ]);
    },
  );

  it("clears busy and the progress when the rebase is rejected", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        rebase_preflight: preflightWire(0),
        rebase_branch: () => {
          throw "couldn't start git";
        },
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.handlePickRebaseTarget("main"));
    log.length = 0;
    await act(() => expect(hook.result.current.confirmRebasePlan()).rejects.toThrow("couldn't start git"));
    expect(log).toEqual(["previewFiles null", "busy rebase", "call rebase_branch", "busy null"]);
    expect(hook.result.current.rebaseProgress).toBeNull();
  });
});
