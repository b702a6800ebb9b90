import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { CommitActionContext } from "../views/graph/commitAction";
import { installBridge } from "../test/bridge";
import { frameMocks, useTestFrame } from "../test/frameHarness";
import { logged, repoAt, wireResult } from "../test/frameServices";
import { openOf } from "../frame/frameModel";
import { useRevertResetFlow } from "./useRevertResetFlow";

const R = "/src/app";
const TARGET = "1111111111111111111111111111111111111111";
const HEAD = "2222222222222222222222222222222222222222";
const context: CommitActionContext = {
  target: { hash: TARGET, message: "add login" },
  head: { hash: HEAD, message: "fix navbar" },
  commits: 2,
  affected: [
    { hash: HEAD, message: "fix navbar" },
    { hash: "3333333333333333333333333333333333333333", message: "tweak" },
  ],
  affectedMore: 0,
};
const revertPreflightWire = (merges: number, reason: string) => ({ target: TARGET, commits: 2, merges, reason });
const preflightWire = (pushed: number) => ({
  current_branch: "main",
  target: TARGET,
  commits: 2,
  already_pushed_count: pushed,
  has_uncommitted_changes: false,
});

function setup(log: string[]) {
  const mocks = frameMocks(log);
  const hook = renderHook(() => {
    const frame = useTestFrame(log, mocks, repoAt(R));
    return { frame, flow: useRevertResetFlow(frame) };
  });
  const model = () => hook.result.current.frame.store.current();
  return { mocks, hook, model };
}

describe("useRevertResetFlow revert", () => {
  it("asks the preflight, opens the confirmation with it and loads the files from the head to the target", async () => {
    const log: string[] = [];
    const bridge = installBridge(logged(log, { revert_preflight: revertPreflightWire(1, "") }));
    const { hook, model } = setup(log);
    await act(() => hook.result.current.flow.handlePickCommitAction("revert", context));
    expect(bridge.calls).toEqual([{ cmd: "revert_preflight", args: { repoPath: R, target: TARGET } }]);
    expect(openOf(model(), "revert")).toEqual({
      kind: "revert",
      context,
      preflight: { target: TARGET, commits: 2, merges: 1, reason: "" },
    });
    expect(log).toEqual(["call revert_preflight", "open revert", `preview ${R} ${HEAD}..${TARGET}`]);
  });

  it("opens a revert the preflight refuses with its reason, and loads no files", async () => {
    const log: string[] = [];
    const reason = "that commit came into this branch through a merge, so reverting can't take the branch back to it.";
    installBridge(logged(log, { revert_preflight: revertPreflightWire(1, reason) }));
    const { hook, model } = setup(log);
    await act(() => hook.result.current.flow.handlePickCommitAction("revert", context));
    expect(openOf(model(), "revert")?.preflight.reason).toBe(reason);
    expect(log).toEqual(["call revert_preflight", "open revert"]);
  });

  it("reverts to the full hash, explains under the short hash, records its undo, refreshes and pulses", async () => {
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, {
        revert_preflight: revertPreflightWire(0, ""),
        revert_to_commit: wireResult({
          data: { commits: 2, target: TARGET, before: "2222222", after: "4444444", beforeHash: HEAD, left: null },
        }),
      }),
    );
    const { hook, model } = setup(log);
    await act(() => hook.result.current.flow.handlePickCommitAction("revert", context));
    log.length = 0;
    await act(() => hook.result.current.flow.confirmRevert());
    expect(bridge.calls.at(-1)).toEqual({ cmd: "revert_to_commit", args: { repoPath: R, target: TARGET } });
    expect(log[0]).toBe("close revert");
    expect(log.slice(1, 4)).toEqual(["busy revert", "call revert_to_commit", "explain revert"]);
    expect(log.slice(-3)).toEqual([`refresh ${R}`, "pulse", "busy null"]);
    expect(log.some((line) => line.startsWith('record {"kind":"revert"'))).toBe(true);
    expect(model().lastAction?.result).toBe("reverted 2 commits back to 1111111.");
  });

  it("pauses a revert that conflicts under the short hash, with the commits it reverts", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        revert_preflight: revertPreflightWire(0, ""),
        revert_to_commit: wireResult({
          success: false,
          conflict: true,
          data: { branch: "main", files: ["a.txt"], target: TARGET },
        }),
      }),
    );
    const { hook, mocks } = setup(log);
    await act(() => hook.result.current.flow.handlePickCommitAction("revert", context));
    await act(() => hook.result.current.flow.confirmRevert());
    expect(log).toContain('paused {"kind":"revert","target":"1111111","context":{"branch":"main","commits":2}}');
    expect(mocks.recordUndo).not.toHaveBeenCalled();
    expect(mocks.pulseHead).not.toHaveBeenCalled();
  });

  it("explains a refused revert without undo or pulse", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        revert_preflight: revertPreflightWire(0, ""),
        revert_to_commit: wireResult({ success: false, raw_stderr: "error: bad revision" }),
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.flow.handlePickCommitAction("revert", context));
    log.length = 0;
    await act(() => hook.result.current.flow.confirmRevert());
    expect(log).toEqual([
      "close revert",
      "busy revert",
      "call revert_to_commit",
      "explain revert failed",
      `refresh ${R}`,
      "busy null",
    ]);
  });
});

describe("useRevertResetFlow reset", () => {
  it.each([
    [1, "warning"],
    [0, "picker"],
  ] as const)("with %d commits already pushed opens at the %s step in mixed mode", async (pushed, step) => {
    const log: string[] = [];
    installBridge(logged(log, { reset_preflight: preflightWire(pushed) }));
    const { hook, model } = setup(log);
    await act(() => hook.result.current.flow.handlePickCommitAction("reset", context));
    expect(openOf(model(), "reset")).toMatchObject({ step, mode: "mixed" });
    expect(log).toEqual(["call reset_preflight", "open reset", `preview ${R} ${HEAD}..${TARGET}`]);
    act(() => hook.result.current.flow.confirmResetWarning());
    expect(openOf(model(), "reset")?.step).toBe("picker");
  });

  it("shows a rejected preflight as a failure and opens nothing", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        reset_preflight: () => {
          throw "fatal: bad object";
        },
      }),
    );
    const { hook, model } = setup(log);
    await act(() => hook.result.current.flow.handlePickCommitAction("reset", context));
    expect(model().open).toBeNull();
    expect(model().lastAction).toMatchObject({ kind: "reset", isError: true, result: "fatal: bad object" });
  });

  it("asks once more before a hard reset, then runs it", async () => {
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, {
        reset_preflight: preflightWire(0),
        reset_to_commit: wireResult({ data: { mode: "hard", commits: 2 } }),
      }),
    );
    const { hook, model } = setup(log);
    await act(() => hook.result.current.flow.handlePickCommitAction("reset", context));
    act(() => hook.result.current.flow.setResetMode("hard"));
    await act(() => hook.result.current.flow.confirmResetPicker());
    expect(openOf(model(), "reset")).toMatchObject({ step: "confirmDiscard", mode: "hard" });
    expect(bridge.calls.some((c) => c.cmd === "reset_to_commit")).toBe(false);
    await act(() => hook.result.current.flow.confirmResetDiscard());
    expect(bridge.calls.at(-1)?.args).toEqual({ repoPath: R, targetHash: TARGET, mode: "hard" });
    expect(model().open).toBeNull();
  });

  it.each(["soft", "mixed"] as const)("runs a %s reset straight from the picker and records its undo", async (mode) => {
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, {
        reset_preflight: preflightWire(0),
        reset_to_commit: wireResult({ data: { mode, before: "2222222" } }),
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.flow.handlePickCommitAction("reset", context));
    act(() => hook.result.current.flow.setResetMode(mode));
    await act(() => hook.result.current.flow.confirmResetPicker());
    expect(bridge.calls.at(-1)?.args).toEqual({ repoPath: R, targetHash: TARGET, mode });
    expect(log).toContain(`record {"kind":"reset","targetHash":"2222222","mode":"${mode}"}`);
  });

  it("closes the dialog after a failed reset, explains it and records nothing", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        reset_preflight: preflightWire(0),
        reset_to_commit: wireResult({ success: false, raw_stderr: "fatal: Could not reset index file" }),
      }),
    );
    const { hook, model } = setup(log);
    await act(() => hook.result.current.flow.handlePickCommitAction("reset", context));
    log.length = 0;
    await act(() => hook.result.current.flow.confirmResetPicker());
    expect(log).toEqual([
      "busy reset",
      "call reset_to_commit",
      "explain reset failed",
      "close reset",
      `refresh ${R}`,
      "busy null",
    ]);
    expect(model().open).toBeNull();
  });

  it("keeps the dialog at its step and mode when the reset is rejected, and shows the rejection", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        reset_preflight: preflightWire(0),
        reset_to_commit: () => {
          throw "internal error: task 9 panicked";
        },
      }),
    );
    const { hook, model } = setup(log);
    await act(() => hook.result.current.flow.handlePickCommitAction("reset", context));
    act(() => hook.result.current.flow.setResetMode("soft"));
    log.length = 0;
    await act(() => hook.result.current.flow.confirmResetPicker());
    expect(log).toEqual(["busy reset", "call reset_to_commit", "explain reset failed", "busy null"]);
    expect(openOf(model(), "reset")).toMatchObject({ step: "picker", mode: "soft" });
  });
});
