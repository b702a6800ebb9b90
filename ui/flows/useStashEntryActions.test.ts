import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { installBridge } from "../test/bridge";
import { frameMocks, useTestFrame } from "../test/frameHarness";
import { logged, repoAt, wireResult } from "../test/frameServices";
import type { StashEntry } from "../commands/records";
import { useStashEntryActions } from "./useStashEntryActions";

const R = "/src/app";
const entry: StashEntry = { stashRef: "stash@{1}", message: "wip on login", branch: "main", date: "2 hours ago" };

function setup(log: string[]) {
  const mocks = frameMocks(log);
  const hook = renderHook(() => {
    const frame = useTestFrame(log, mocks, repoAt(R));
    return { frame, actions: useStashEntryActions(frame) };
  });
  const model = () => hook.result.current.frame.store.current();
  return { mocks, hook, model };
}

describe("useStashEntryActions", () => {
  it.each([
    ["apply", "applyStash", "apply_stash"],
    ["pop", "popStash", "pop_stash"],
  ] as const)(
    "%s: explains under the entry's message and refreshes, with no undo and no pulse",
    async (_n, kind, cmd) => {
      const log: string[] = [];
      const bridge = installBridge(logged(log, { [cmd]: wireResult({ data: { stashRef: "stash@{1}" } }) }));
      const { hook, model } = setup(log);
      await act(() =>
        kind === "applyStash"
          ? hook.result.current.actions.handleApplyStash(entry)
          : hook.result.current.actions.handlePopStash(entry),
      );
      expect(bridge.calls).toEqual([{ cmd, args: { repoPath: R, stashRef: "stash@{1}" } }]);
      expect(log).toEqual([`busy ${kind}`, `call ${cmd}`, `explain ${kind}`, `refresh ${R}`, "busy null"]);
      expect(model().lastAction?.result).toContain('"wip on login"');
    },
  );

  it("a failed pop is an ordinary failure: explained, refreshed, nothing paused", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        pop_stash: wireResult({ success: false, raw_stderr: "CONFLICT (content): Merge conflict in a.txt" }),
      }),
    );
    const { hook } = setup(log);
    await act(() => hook.result.current.actions.handlePopStash(entry));
    expect(log).toEqual(["busy popStash", "call pop_stash", "explain popStash failed", `refresh ${R}`, "busy null"]);
  });

  it("closes the drop confirmation before the drop runs, and shows a rejected drop", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        drop_stash: () => {
          throw "internal error: task 2 panicked";
        },
      }),
    );
    const { hook, model } = setup(log);
    act(() => hook.result.current.actions.requestDropStash(entry));
    expect(model().open).toEqual({ kind: "dropStash", entry });
    await act(() => hook.result.current.actions.confirmDropStash());
    expect(model().open).toBeNull();
    expect(log).toEqual([
      "open dropStash",
      "close dropStash",
      "busy dropStash",
      "call drop_stash",
      "explain dropStash failed",
      "busy null",
    ]);
  });

  it("drops the confirmed entry and explains it under its message; without a confirmation nothing runs", async () => {
    const log: string[] = [];
    const bridge = installBridge(logged(log, { drop_stash: wireResult({ data: { stashRef: "stash@{1}" } }) }));
    const { hook, model } = setup(log);
    await act(() => hook.result.current.actions.confirmDropStash());
    expect(bridge.calls).toEqual([]);
    act(() => hook.result.current.actions.requestDropStash(entry));
    await act(() => hook.result.current.actions.confirmDropStash());
    expect(bridge.calls).toEqual([{ cmd: "drop_stash", args: { repoPath: R, stashRef: "stash@{1}" } }]);
    expect(model().lastAction?.result).toContain('"wip on login"');
  });
});
