import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { installBridge } from "../test/bridge";
import { deferred } from "../test/deferred";
import { frameMocks, useTestFrame } from "../test/frameHarness";
import { logged, repoAt, wireResult } from "../test/frameServices";
import type { RepoInfo } from "../commands/records";
import { useBranchActions } from "./useBranchActions";

const R = "/src/app";

function setup(log: string[], repo: RepoInfo | null = repoAt(R)) {
  const mocks = frameMocks(log);
  const hook = renderHook(() => {
    const frame = useTestFrame(log, mocks, repo);
    return { frame, actions: useBranchActions(frame) };
  });
  return { mocks, hook };
}

describe("useBranchActions", () => {
  it("switches, explains, records the undo, refreshes and pulses, in that order", async () => {
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, { switch_branch: wireResult({ data: { branch: "dev", before: "main", after: "dev" } }) }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.actions.handleSwitchBranch("dev"));
    expect(bridge.calls).toEqual([{ cmd: "switch_branch", args: { repoPath: R, branch: "dev" } }]);
    expect(log).toEqual([
      "busy switchBranch",
      "call switch_branch",
      "explain switchBranch",
      'record {"kind":"switchBranch","targetBranch":"main"}',
      `refresh ${R}`,
      "pulse",
      "busy null",
    ]);
  });

  it("creates a branch at its start point and records its undo", async () => {
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, {
        create_branch: wireResult({ data: { branch: "feature", from: "main", before: "main", after: "feature" } }),
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.actions.handleCreateBranch("feature", "main"));
    expect(bridge.calls[0]).toEqual({
      cmd: "create_branch",
      args: { repoPath: R, name: "feature", startPoint: "main" },
    });
    expect(log).toContain('record {"kind":"createBranch","name":"feature","startPoint":"main"}');
    expect(log.at(-2)).toBe("pulse");
  });

  it("explains a refused switch and refreshes, without undo or pulse", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        switch_branch: wireResult({ success: false, raw_stderr: "error: your local changes would be overwritten" }),
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.actions.handleSwitchBranch("dev"));
    expect(log).toEqual([
      "busy switchBranch",
      "call switch_branch",
      "explain switchBranch failed",
      `refresh ${R}`,
      "busy null",
    ]);
  });

  it("asks before leaving commits only HEAD holds, and leaves them for the HEAD it named once confirmed", async () => {
    const log: string[] = [];
    const refusal = "switching to main would leave 1 commit that no branch, tag or remote-tracking branch holds";
    let answer = wireResult({
      success: false,
      raw_stderr: refusal,
      data: { leftBehind: [{ hash: "abc1234", subject: "try" }], leftBehindCount: 1, leftHead: "abc1234ff" },
    });
    const bridge = installBridge(logged(log, { switch_branch: () => answer }));
    const { hook } = setup(log);
    await act(() => hook.result.current.actions.handleSwitchBranch("main"));
    expect(log).toEqual([
      "busy switchBranch",
      "call switch_branch",
      "explain switchBranch failed",
      "open leaveCommits",
      "busy null",
    ]);
    expect(hook.result.current.frame.store.current().open).toEqual({
      kind: "leaveCommits",
      branch: "main",
      head: "abc1234ff",
      message: refusal,
    });
    answer = wireResult({ data: { branch: "main", before: "HEAD", after: "main" } });
    await act(() => hook.result.current.actions.confirmLeaveCommits());
    expect(bridge.calls.at(-1)).toEqual({
      cmd: "switch_branch",
      args: { repoPath: R, branch: "main", leaveHead: "abc1234ff" },
    });
    expect(hook.result.current.frame.store.current().open).toBeNull();
    expect(log).toContain(`refresh ${R}`);
  });

  it("shows a rejected call as a failure of the switch and refreshes nothing", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        switch_branch: () => {
          throw 'a branch name can\'t start with "-"';
        },
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.actions.handleSwitchBranch("-x"));
    expect(log).toEqual(["busy switchBranch", "call switch_branch", "explain switchBranch failed", "busy null"]);
    expect(hook.result.current.frame.store.current().lastAction?.result).toBe('a branch name can\'t start with "-"');
  });

  it("does nothing without an open repository", async () => {
    const log: string[] = [];
    const bridge = installBridge({});
    const { hook } = setup(log, null);
    await act(() => hook.result.current.actions.handleSwitchBranch("dev"));
    expect(log).toEqual([]);
    expect(bridge.calls).toEqual([]);
  });

  it("stores nothing from an answer that arrives after another repository was entered", async () => {
    const log: string[] = [];
    const answer = deferred<unknown>();
    installBridge(logged(log, { switch_branch: () => answer.promise }));
    const { hook } = setup(log);
    let run!: Promise<void>;
    act(() => {
      run = hook.result.current.actions.handleSwitchBranch("dev");
    });
    act(() => hook.result.current.frame.store.dispatch({ type: "enter", repo: repoAt("/src/other") }));
    await act(async () => {
      answer.resolve(wireResult({ data: { before: "main", after: "dev" } }));
      await run;
    });
    expect(log).toEqual(["busy switchBranch", "call switch_branch", "enter /src/other", "busy null"]);
  });
});
