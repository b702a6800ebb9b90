import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { installBridge } from "../../test/bridge";
import { fakeServices, logged, repoAt, wireResult } from "../../test/frameServices";
import type { StashEntry } from "../records";
import { useStashEntryActions } from "./useStashEntryActions";

const R = "/src/app";
const entry: StashEntry = { stashRef: "stash@{1}", message: "wip on login", branch: "main", date: "2 hours ago" };

function setup(log: string[]) {
  const services = fakeServices(log);
  const hook = renderHook(() => useStashEntryActions({ ...services, repo: repoAt(R) }));
  return { services, hook };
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
      const { hook, services } = setup(log);
      await act(() =>
        kind === "applyStash" ? hook.result.current.handleApplyStash(entry) : hook.result.current.handlePopStash(entry),
      );
      expect(bridge.calls).toEqual([{ cmd, args: { repoPath: R, stashRef: "stash@{1}" } }]);
      expect(log).toEqual([`busy ${kind}`, `call ${cmd}`, `explain ${kind}`, `refresh ${R}`, "busy null"]);
      expect(services.applyResult.mock.calls[0]![1].data).toEqual({ stashRef: "stash@{1}", target: "wip on login" });
    },
  );

  it("a failed pop is an ordinary failure: explained, refreshed", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        pop_stash: wireResult({ success: false, raw_stderr: "CONFLICT (content): Merge conflict in a.txt" }),
      }),
    );
    const { hook, services } = setup(log);
    await act(() => hook.result.current.handlePopStash(entry));
    expect(log).toEqual(["busy popStash", "call pop_stash", "explain popStash", `refresh ${R}`, "busy null"]);
    expect(services.applyResult.mock.calls[0]![1].success).toBe(false);
  });

  it("keeps the drop confirmation closed when the drop is rejected", async () => {
    const log: string[] = [];
    installBridge(
      logged(log, {
        drop_stash: () => {
          throw "internal error: task 2 panicked";
        },
      }),
    );
    const { hook } = setup(log);
    act(() => hook.result.current.setDropStashTarget(entry));
    expect(hook.result.current.dropStashTarget).toEqual(entry);
    await act(() => expect(hook.result.current.confirmDropStash()).rejects.toThrow("panicked"));
    expect(hook.result.current.dropStashTarget).toBeNull();
    expect(log).toEqual(["busy dropStash", "call drop_stash", "busy null"]);
  });

  it("drops the confirmed entry and explains it under its message", async () => {
    const log: string[] = [];
    const bridge = installBridge(logged(log, { drop_stash: wireResult({ data: { stashRef: "stash@{1}" } }) }));
    const { hook, services } = setup(log);
    act(() => hook.result.current.setDropStashTarget(entry));
    await act(() => hook.result.current.confirmDropStash());
    expect(bridge.calls).toEqual([{ cmd: "drop_stash", args: { repoPath: R, stashRef: "stash@{1}" } }]);
    expect(services.applyResult.mock.calls[0]![1].data.target).toBe("wip on login");
    expect(log).toEqual(["busy dropStash", "call drop_stash", "explain dropStash", `refresh ${R}`, "busy null"]);
  });

  it("confirms nothing without a drop target", async () => {
    const log: string[] = [];
    const bridge = installBridge({});
    const { hook } = setup(log);
    await act(() => hook.result.current.confirmDropStash());
    expect(bridge.calls).toEqual([]);
    expect(log).toEqual([]);
  });
});
