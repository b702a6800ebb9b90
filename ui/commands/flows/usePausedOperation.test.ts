import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { installBridge, type Reply } from "../../test/bridge";
import { fakeServices, logged, repoAt, wireResult } from "../../test/frameServices";
import { buildExplanation } from "../explain/catalogue";
import { usePausedOperation, type PausedOperation } from "./usePausedOperation";

const R = "/src/app";

function setup(log: string[], paused: PausedOperation) {
  const services = fakeServices(log);
  const hook = renderHook(() => usePausedOperation({ ...services, repo: repoAt(R) }));
  act(() => hook.result.current.setPausedOp(paused));
  return { services, hook };
}

const conflictAnswer = wireResult({ success: false, conflict: true, data: { branch: "main", files: ["a.txt"] } });

describe("usePausedOperation continue", () => {
  it.each([
    ["merge", "continue_merge"],
    ["rebase", "continue_rebase"],
    ["revert", "continue_revert"],
  ] as const)("a %s still conflicted only explains the conflict and stays paused", async (kind, cmd) => {
    const log: string[] = [];
    const bridge = installBridge(
      logged(log, { [cmd]: conflictAnswer, rebase_status: { in_progress: true, current: 2, total: 3 } }),
    );
    const { hook, services } = setup(log, { kind, target: "feature" });
    await act(() => hook.result.current.handleContinuePausedOp());
    // A rebase is asked where it stopped, so its explanation can say so.
    const rebase = kind === "rebase";
    expect(bridge.calls).toEqual([
      { cmd, args: { repoPath: R } },
      ...(rebase ? [{ cmd: "rebase_status", args: { repoPath: R } }] : []),
    ]);
    expect(log).toEqual([
      "busy conflictContinue",
      `call ${cmd}`,
      ...(rebase ? ["call rebase_status"] : []),
      `last ${kind}`,
      "busy null",
    ]);
    const record = services.setLastAction.mock.calls[0]![0]!;
    expect(record.isError).toBe(true);
    expect(record.labels.target).toBe("feature");
    expect(
      record.result.startsWith(
        rebase ? "git paused the rebase on commit 2 of 3. a.txt conflict." : `git paused the ${kind} here.`,
      ),
    ).toBe(true);
    expect(hook.result.current.pausedOp).toEqual({ kind, target: "feature" });
  });

  it("a finished merge clears the pause, is explained under its target, refreshed and pulses; nothing is recorded", async () => {
    const log: string[] = [];
    installBridge(logged(log, { continue_merge: wireResult({ data: { branch: "main", after: "abc1234" } }) }));
    const { hook, services } = setup(log, { kind: "merge", target: "origin/main" });
    await act(() => hook.result.current.handleContinuePausedOp());
    expect(log).toEqual([
      "busy conflictContinue",
      "call continue_merge",
      "explain merge",
      `refresh ${R}`,
      "pulse",
      "busy null",
    ]);
    expect(services.applyResult.mock.calls[0]![1].data).toEqual({
      branch: "main",
      after: "abc1234",
      target: "origin/main",
    });
    expect(hook.result.current.pausedOp).toBeNull();
  });

  it.each([
    ["merge", "continue_merge", { branch: "main", commits: 2 }, "merged clash into main: 2 commits, no conflicts."],
    ["rebase", "continue_rebase", { branch: "topic", commits: 2 }, "replayed 2 commits from topic onto clash."],
  ] as const)(
    "a finished %s is explained with the branch and count it paused with",
    async (kind, cmd, context, text) => {
      const log: string[] = [];
      // During a rebase HEAD is detached, and continue's answer names no count.
      installBridge(logged(log, { [cmd]: wireResult({ data: { branch: "HEAD", after: "abc1234" } }) }));
      const { hook, services } = setup(log, { kind, target: "clash", context });
      await act(() => hook.result.current.handleContinuePausedOp());
      const result = services.applyResult.mock.calls[0]![1];
      expect(result.data).toEqual({ ...context, after: "abc1234", target: "clash" });
      expect(buildExplanation(kind, result).result).toBe(text);
    },
  );

  it("a finished revert records nothing: its answer names no before", async () => {
    const log: string[] = [];
    installBridge(logged(log, { continue_revert: wireResult({ data: { branch: "main", after: "abc1234" } }) }));
    const { hook } = setup(log, { kind: "revert", target: "0123456789abcdef0123456789abcdef01234567" });
    await act(() => hook.result.current.handleContinuePausedOp());
    expect(log).toEqual([
      "busy conflictContinue",
      "call continue_revert",
      "explain revert",
      "record null",
      `refresh ${R}`,
      "pulse",
      "busy null",
    ]);
  });

  it.each<[string, Reply, PausedOperation | null]>([
    [
      "still in progress keeps the pause",
      { in_progress: true, current: 2, total: 3 },
      { kind: "rebase", target: "main" },
    ],
    ["no longer in progress clears it", { in_progress: false, current: 0, total: 0 }, null],
    [
      "of unknown state clears it",
      () => {
        throw "internal error";
      },
      null,
    ],
  ])("a rebase continue that fails without conflicts and is %s", async (_name, status, after) => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        continue_rebase: wireResult({
          success: false,
          raw_stderr: "error: The following untracked working tree files would be overwritten",
        }),
        rebase_status: status,
      }),
    );
    const { hook } = setup(log, { kind: "rebase", target: "main" });
    await act(() => hook.result.current.handleContinuePausedOp());
    expect(hook.result.current.pausedOp).toEqual(after);
    expect(log.filter((l) => l.startsWith("explain") || l === "pulse")).toEqual(["explain rebase"]);
  });

  it("a rejected continue leaves the operation paused", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        continue_merge: () => {
          throw "fatal: unable to read index";
        },
      }),
    );
    const { hook } = setup(log, { kind: "merge", target: "dev" });
    await act(() => expect(hook.result.current.handleContinuePausedOp()).rejects.toThrow("unable to read index"));
    expect(log).toEqual(["busy conflictContinue", "call continue_merge", "busy null"]);
    expect(hook.result.current.pausedOp).toEqual({ kind: "merge", target: "dev" });
  });
});

describe("usePausedOperation abort", () => {
  it.each([
    ["merge", "abort_merge"],
    ["rebase", "abort_rebase"],
    ["revert", "abort_revert"],
  ] as const)("aborts a %s, empties the panel and refreshes; no explanation, no pulse", async (kind, cmd) => {
    const log: string[] = [];
    const bridge = installBridge(logged(log, { [cmd]: null }));
    const { hook } = setup(log, { kind, target: "x" });
    await act(() => hook.result.current.handleAbortPausedOp());
    expect(bridge.calls).toEqual([{ cmd, args: { repoPath: R } }]);
    expect(log).toEqual(["busy conflictAbort", `call ${cmd}`, "last null", `refresh ${R}`, "busy null"]);
    expect(hook.result.current.pausedOp).toBeNull();
  });

  it.each(["merge", "rebase", "revert"] as const)(
    "a %s abort that names files changed since the pause waits for their confirmation, then sends them",
    async (kind) => {
      const log: string[] = [];
      const cmd = `abort_${kind}`;
      let answer: unknown = { changed_since_pause: ["c.txt", "e.txt"] };
      const bridge = installBridge(logged(log, { [cmd]: () => answer }));
      const { hook } = setup(log, { kind, target: "main" });
      await act(() => hook.result.current.handleAbortPausedOp());
      expect(hook.result.current.pausedOp).toEqual({ kind, target: "main" });
      expect(hook.result.current.abortChanges).toEqual(["c.txt", "e.txt"]);
      expect(log).toEqual(["busy conflictAbort", `call ${cmd}`, "busy null"]);

      // Kept: the confirmation goes, the operation stays paused.
      act(() => hook.result.current.keepPausedChanges());
      expect(hook.result.current.abortChanges).toBeNull();
      await act(() => hook.result.current.handleAbortPausedOp());
      answer = null;
      await act(() => hook.result.current.handleAbortPausedOp());
      expect(bridge.calls.map((c) => c.args)).toEqual([
        { repoPath: R },
        { repoPath: R },
        { repoPath: R, discardFiles: ["c.txt", "e.txt"] },
      ]);
      expect(hook.result.current.pausedOp).toBeNull();
      expect(hook.result.current.abortChanges).toBeNull();
    },
  );

  it("a rejected abort leaves the operation paused", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        abort_rebase: () => {
          throw "fatal: no rebase in progress?";
        },
      }),
    );
    const { hook } = setup(log, { kind: "rebase", target: "main" });
    await act(() => expect(hook.result.current.handleAbortPausedOp()).rejects.toThrow("no rebase in progress"));
    expect(log).toEqual(["busy conflictAbort", "call abort_rebase", "busy null"]);
    expect(hook.result.current.pausedOp).toEqual({ kind: "rebase", target: "main" });
  });
});
