import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { CommitActionContext } from "../../views/graph/commitAction";
import { installBridge } from "../../test/bridge";
import { fakeServices, logged, repoAt, wireResult } from "../../test/frameServices";
import { buildExplanation } from "../explain/catalogue";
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
const preflightWire = (pushed: number) => ({
  current_branch: "main",
  target: TARGET,
  commits: 2,
  already_pushed_count: pushed,
  has_uncommitted_changes: false,
});

function setup(log: string[]) {
  const services = fakeServices(log);
  const hook = renderHook(() => useRevertResetFlow({ ...services, repo: repoAt(R) }));
  return { services, hook };
}

describe("useRevertResetFlow revert", () => {
  it("opens the confirmation at once and loads the files as the revert changes them, from the head to the target", async () => {
    const log: string[] = [];
    const bridge = installBridge({});
    const { hook } = setup(log);
    await act(() => hook.result.current.handlePickCommitAction("revert", context));
    expect(hook.result.current.revertTarget).toEqual(context);
    expect(bridge.calls).toEqual([]);
    expect(log).toEqual([`preview ${R} ${HEAD}..${TARGET}`]);
  });

  it("reverts to the full hash, explains, records its undo, refreshes and pulses", async () => {
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, {
        revert_to_commit: wireResult({ data: { commits: 2, target: "1111111", before: "2222222", after: "4444444" } }),
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.handlePickCommitAction("revert", context));
    log.length = 0;
    await act(() => hook.result.current.confirmRevert());
    expect(bridge.calls).toEqual([{ cmd: "revert_to_commit", args: { repoPath: R, target: TARGET } }]);
    expect(log).toEqual([
      "previewFiles null",
      "busy revert",
      "call revert_to_commit",
      "explain revert",
      'record {"kind":"revert","targetHash":"2222222"}',
      `refresh ${R}`,
      "pulse",
      "busy null",
    ]);
    expect(hook.result.current.revertTarget).toBeNull();
  });

  it("pauses a revert that conflicts under the short hash", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        revert_to_commit: wireResult({
          success: false,
          conflict: true,
          data: { branch: "main", files: ["a.txt"], target: TARGET },
        }),
      }),
    );
    const { hook, services } = setup(log);
    await act(() => hook.result.current.handlePickCommitAction("revert", context));
    log.length = 0;
    await act(() => hook.result.current.confirmRevert());
    expect(log).toEqual([
      "previewFiles null",
      "busy revert",
      "call revert_to_commit",
      `paused {"kind":"revert","target":"1111111"}`,
      "last revert",
      `refresh ${R}`,
      "busy null",
    ]);
    expect(services.setLastAction.mock.calls[0]![0]!.labels.target).toBe("1111111");
  });

  // The native side echoes the hash it was given; the explanation writes it short, as every record does.
  it.each([
    ["revert", "revert_to_commit", "reverted 2 commits back to 1111111."],
    ["reset", "reset_to_commit", null],
  ] as const)("explains a %s under the short hash of its target", async (action, cmd, sentence) => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        reset_preflight: preflightWire(0),
        [cmd]: wireResult({
          data: { commits: 2, target: TARGET, before: "2222222", after: "1111111", branch: "main", mode: "mixed" },
        }),
      }),
    );
    const { hook, services } = setup(log);
    await act(() => hook.result.current.handlePickCommitAction(action, context));
    if (action === "revert") await act(() => hook.result.current.confirmRevert());
    else await act(async () => hook.result.current.confirmResetPicker());
    await waitFor(() => expect(services.applyResult).toHaveBeenCalled());
    const explained = services.applyResult.mock.calls[0]![1];
    expect(explained.data.target).toBe("1111111");
    if (sentence !== null) expect(buildExplanation(action, explained).result).toBe(sentence);
    expect(JSON.stringify(buildExplanation(action, explained))).not.toContain(TARGET);
  });

  it("explains a refused revert without undo or pulse", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        revert_to_commit: wireResult({
          success: false,
          raw_stderr: "that's already the current commit, nothing to revert.",
        }),
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.handlePickCommitAction("revert", context));
    log.length = 0;
    await act(() => hook.result.current.confirmRevert());
    expect(log).toEqual([
      "previewFiles null",
      "busy revert",
      "call revert_to_commit",
      "explain revert",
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
    const bridge = installBridge(logged(log, { reset_preflight: preflightWire(pushed) }));
    const { hook } = setup(log);
    await act(() => hook.result.current.handlePickCommitAction("reset", context));
    expect(bridge.calls).toEqual([{ cmd: "reset_preflight", args: { repoPath: R, targetHash: TARGET } }]);
    expect(hook.result.current.resetFlow).toMatchObject({ context, step, mode: "mixed" });
    expect(log).toEqual(["call reset_preflight", `preview ${R} ${HEAD}..${TARGET}`]);
    act(() => hook.result.current.confirmResetWarning());
    expect(hook.result.current.resetFlow?.step).toBe("picker");
  });

  it("opens nothing when the preflight is rejected", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        reset_preflight: () => {
          throw "fatal: bad revision";
        },
      }),
    );
    const { hook } = setup(log);
    await act(() =>
      expect(hook.result.current.handlePickCommitAction("reset", context)).rejects.toThrow("bad revision"),
    );
    expect(hook.result.current.resetFlow).toBeNull();
    expect(log).toEqual(["call reset_preflight"]);
  });

  it("asks once more before a hard reset, then runs it", async () => {
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, {
        reset_preflight: preflightWire(0),
        reset_to_commit: wireResult({ data: { commits: 2, mode: "hard", before: "2222222" } }),
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.handlePickCommitAction("reset", context));
    act(() => hook.result.current.setResetFlow((flow) => (flow === null ? null : { ...flow, mode: "hard" })));
    act(() => hook.result.current.confirmResetPicker());
    expect(hook.result.current.resetFlow?.step).toBe("confirmDiscard");
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["reset_preflight"]);
    log.length = 0;
    await act(async () => hook.result.current.confirmResetDiscard());
    await waitFor(() => expect(log).toContain("busy null"));
    expect(bridge.calls.at(-1)).toEqual({
      cmd: "reset_to_commit",
      args: { repoPath: R, targetHash: TARGET, mode: "hard" },
    });
    expect(log).toEqual([
      "busy reset",
      "call reset_to_commit",
      "explain reset",
      'record {"kind":"reset","targetHash":"2222222","mode":"hard"}',
      "previewFiles null",
      `refresh ${R}`,
      "pulse",
      "busy null",
    ]);
    expect(hook.result.current.resetFlow).toBeNull();
  });

  it.each(["soft", "mixed"] as const)("runs a %s reset straight from the picker", async (mode) => {
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, {
        reset_preflight: preflightWire(0),
        reset_to_commit: wireResult({ data: { mode, before: "2222222" } }),
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.handlePickCommitAction("reset", context));
    act(() => hook.result.current.setResetFlow((flow) => (flow === null ? null : { ...flow, mode })));
    await act(async () => hook.result.current.confirmResetPicker());
    await waitFor(() => expect(log).toContain("busy null"));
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
    const { hook } = setup(log);
    await act(() => hook.result.current.handlePickCommitAction("reset", context));
    log.length = 0;
    await act(async () => hook.result.current.confirmResetPicker());
    await waitFor(() => expect(log).toContain("busy null"));
    expect(log).toEqual([
      "busy reset",
      "call reset_to_commit",
      "explain reset",
      "previewFiles null",
      `refresh ${R}`,
      "busy null",
    ]);
    expect(hook.result.current.resetFlow).toBeNull();
  });

  it("keeps the dialog at its step and mode when the reset is rejected", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        reset_preflight: preflightWire(0),
        reset_to_commit: () => {
          throw "internal error: task 9 panicked";
        },
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.handlePickCommitAction("reset", context));
    act(() => hook.result.current.setResetFlow((flow) => (flow === null ? null : { ...flow, mode: "soft" })));
    log.length = 0;
    await act(async () => hook.result.current.confirmResetPicker());
    await waitFor(() => expect(log).toContain("busy null"));
    expect(log).toEqual(["busy reset", "call reset_to_commit", "busy null"]);
    expect(hook.result.current.resetFlow).toMatchObject({ step: "picker", mode: "soft" });
  });
});
