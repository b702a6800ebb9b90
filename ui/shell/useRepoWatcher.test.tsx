import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import type { CommitGraph, RepoInfo } from "../commands/records";
import { installBridge, type FakeBridge } from "../test/bridge";
import { EMPTY_GRAPH, type BusyAction } from "./frameTypes";
import type { Baseline } from "./useRefresh";
import { useRepoWatcher } from "./useRepoWatcher";

const REPO: RepoInfo = { name: "a", path: "/r/a", currentBranch: "main" };

let focused: MockInstance<() => boolean>;
let fingerprint: string;
let bridge: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  focused = vi.spyOn(document, "hasFocus").mockReturnValue(true);
  fingerprint = "fp-1";
  bridge = installBridge({
    repo_fingerprint: () => {
      if (fingerprint === "reject") throw "fatal: not a git repository";
      return fingerprint;
    },
  });
});

afterEach(() => {
  focused.mockRestore();
  vi.useRealTimers();
});

function watch(options: { baseline?: Baseline | null; busy?: BusyAction | null; repo?: RepoInfo | null } = {}) {
  const busyRef = { current: options.busy ?? null };
  const baselineRef = { current: options.baseline ?? null };
  const refresh = vi.fn(async (): Promise<CommitGraph | null> => EMPTY_GRAPH);
  const refreshRef = { current: refresh };
  const hook = renderHook(
    ({ repo }: { repo: RepoInfo | null }) =>
      useRepoWatcher({ repo, busy: () => busyRef.current !== null, refreshRef, baselineRef }),
    { initialProps: { repo: options.repo === undefined ? REPO : options.repo } },
  );
  const polls = () => bridge.calls.filter((c) => c.cmd === "repo_fingerprint").length;
  return { ...hook, busyRef, baselineRef, refresh, polls };
}

const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe("the repository watcher", () => {
  it("sends no poll in the first 1,500 ms, then one every 1,500 ms; the first answer only takes the baseline", async () => {
    const w = watch();
    await tick(1_499);
    expect(w.polls()).toBe(0);
    await tick(1);
    expect(w.polls()).toBe(1);
    expect(w.baselineRef.current).toEqual({ path: "/r/a", fingerprint: "fp-1" });
    expect(w.refresh).not.toHaveBeenCalled();
    await tick(1_500);
    expect(w.polls()).toBe(2);
    expect(w.refresh).not.toHaveBeenCalled();
    expect(bridge.calls[0]!.args).toEqual({ repoPath: "/r/a" });
  });

  it("compares the first poll with the fingerprint the refresh took, so a change made meanwhile is refreshed", async () => {
    const w = watch({ baseline: { path: "/r/a", fingerprint: "fp-0" } });
    await tick(1_500);
    expect(w.refresh).toHaveBeenCalledTimes(1);
    // With the current graph limit, and the poll's fingerprint as the one the refresh saw.
    expect(w.refresh).toHaveBeenCalledWith("/r/a", undefined, "fp-1");
    expect(w.baselineRef.current?.fingerprint).toBe("fp-1");
    await tick(1_500);
    expect(w.refresh).toHaveBeenCalledTimes(1);
  });

  it("refreshes once per change of the fingerprint and ignores a rejected poll", async () => {
    const w = watch();
    await tick(1_500);
    fingerprint = "reject";
    await tick(1_500);
    expect(w.baselineRef.current?.fingerprint).toBe("fp-1");
    fingerprint = "fp-2";
    await tick(1_500);
    await tick(1_500);
    expect(w.refresh).toHaveBeenCalledTimes(1);
  });

  it("sends nothing while an action runs, and a poll answered after an action started moves the baseline only", async () => {
    const w = watch({ busy: "commit" });
    await tick(3_000);
    expect(w.polls()).toBe(0);
    w.busyRef.current = null;
    await tick(1_500);
    expect(w.polls()).toBe(1);

    let answer!: (text: string) => void;
    bridge.postMessage.mockImplementationOnce(
      (message: string) =>
        new Promise((resolve) => {
          bridge.calls.push(JSON.parse(message));
          answer = (text) => resolve(JSON.stringify(text));
        }),
    );
    await tick(1_500);
    w.busyRef.current = "push";
    await act(async () => answer("fp-3"));
    expect(w.baselineRef.current?.fingerprint).toBe("fp-3");
    expect(w.refresh).not.toHaveBeenCalled();
  });

  it("stops while the window is in the background and polls at once when it comes back", async () => {
    focused.mockReturnValue(false);
    const w = watch();
    await tick(4_500);
    expect(w.polls()).toBe(0);

    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await tick(0);
    expect(w.polls()).toBe(1);
    await tick(1_500);
    expect(w.polls()).toBe(2);

    act(() => {
      window.dispatchEvent(new Event("blur"));
    });
    await tick(6_000);
    expect(w.polls()).toBe(2);
  });

  it("stops when the repository closes and starts afresh for a new record", async () => {
    const w = watch();
    await tick(1_500);
    w.rerender({ repo: null });
    await tick(3_000);
    expect(w.polls()).toBe(1);
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await tick(0);
    expect(w.polls()).toBe(1);

    w.rerender({ repo: { ...REPO, currentBranch: "topic" } });
    await tick(1_499);
    expect(w.polls()).toBe(1);
    await tick(1);
    expect(w.polls()).toBe(2);
  });

  it("sends no poll while the one before it is unanswered, the focus coming back included", async () => {
    let answer!: (text: string) => void;
    bridge.postMessage.mockImplementationOnce(
      (message: string) =>
        new Promise((resolve) => {
          bridge.calls.push(JSON.parse(message));
          answer = (text) => resolve(JSON.stringify(text));
        }),
    );
    const w = watch();
    await tick(1_500);
    await tick(4_500);
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await tick(0);
    expect(w.polls()).toBe(1);
    await act(async () => answer("fp-2"));
    expect(w.baselineRef.current?.fingerprint).toBe("fp-2");
    await tick(1_500);
    expect(w.polls()).toBe(2);
  });

  it("drops an answer that arrives after the watcher stopped", async () => {
    let answer!: (text: string) => void;
    bridge.postMessage.mockImplementationOnce(
      (message: string) =>
        new Promise((resolve) => {
          bridge.calls.push(JSON.parse(message));
          answer = (text) => resolve(JSON.stringify(text));
        }),
    );
    const w = watch({ baseline: { path: "/r/a", fingerprint: "fp-0" } });
    await tick(1_500);
    w.unmount();
    await act(async () => answer("fp-9"));
    expect(w.refresh).not.toHaveBeenCalled();
    expect(w.baselineRef.current?.fingerprint).toBe("fp-0");
  });
});
