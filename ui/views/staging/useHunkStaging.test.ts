import { act, fireEvent, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { FileHunksWire } from "../../commands/records";
import { installBridge, type FakeBridge, type Reply } from "../../test/bridge";
import { deferred } from "../../test/deferred";
import type { RunRepoChange } from "../shared/repoChange";
import { useHunkStaging, type HunkStagingOptions } from "./useHunkStaging";

const REPO = "/home/me/app";
const FILE = "src/main.ts";

const SWAP = "@@ -1 +1 @@\n-old line\n+new line";
const AFTER_BLANK = "@@ -5,2 +5,3 @@\n keep\n\n+added";
const DELTA = "@@ -2,2 +2,3 @@\n y\n z\n+delta";
const OTHER = "@@ -2,2 +2,3 @@\n y\n z\n+other";
const CHANGED = "the file changed since these lines were shown, so nothing was applied. look them over again.";

const unstaged = (hunks: string[]): FileHunksWire => ({
  hunks,
  whole_file_only: false,
  staged: false,
  whole_file_reason: null,
  new_file: false,
});
const binary: FileHunksWire = {
  hunks: [],
  whole_file_only: true,
  staged: false,
  whole_file_reason: "binary",
  new_file: false,
};

type Props = Partial<HunkStagingOptions>;

/** The hook on FILE of REPO, with spies for its callbacks and a log of what ran in which order. */
function renderStaging(responders: Record<string, Reply>, props: Props = {}) {
  const log: string[] = [];
  const logged = Object.fromEntries(
    Object.entries(responders).map(([cmd, reply]) => [
      cmd,
      (args: Record<string, unknown>) => {
        log.push(cmd);
        return typeof reply === "function" ? reply(args) : reply;
      },
    ]),
  );
  const bridge = installBridge(logged);
  const onChanged = vi.fn(() => log.push("onChanged"));
  const onBack = vi.fn(() => log.push("onBack"));
  const initialProps: Props = { reloadKey: 0, ...props };
  const hook = renderHook(
    (next: Props) => useHunkStaging({ repoPath: REPO, filePath: FILE, onChanged, onBack, ...next }),
    { initialProps },
  );
  const loaded = () => waitFor(() => expect(hook.result.current.fileHunks).not.toBeNull());
  return { bridge, log, onChanged, onBack, hook, loaded, current: () => hook.result.current };
}

const reads = (bridge: FakeBridge) => bridge.calls.filter((call) => call.cmd === "file_hunks").length;
const actionCalls = (bridge: FakeBridge) => bridge.calls.filter((call) => call.cmd !== "file_hunks");
const selected = (selection: ReadonlySet<number> | undefined) => [...(selection ?? [])];

describe("useHunkStaging reading the file", () => {
  it("checks every changed line of every hunk, and drops a late answer for the file shown before", async () => {
    const old = deferred<FileHunksWire>();
    const { hook, current } = renderStaging({
      file_hunks: (args) => (args.path === "old.txt" ? old.promise : unstaged([SWAP, AFTER_BLANK])),
    });
    hook.rerender({ filePath: "old.txt" });
    hook.rerender({ filePath: "new.txt" });
    await waitFor(() => expect(current().hunks).toHaveLength(2));
    await act(async () => old.resolve(unstaged([DELTA])));
    expect(current().hunks.map((hunk) => hunk.text)).toStrictEqual([SWAP, AFTER_BLANK]);
    expect(current().selections).toStrictEqual(
      new Map([
        [0, new Set([1, 2])],
        [1, new Set([3])],
      ]),
    );
  });

  // Each way the hook learns of a change: the frame saw the repository change, the window came back to the front.
  it.each([
    ["a new reload key", (rerender: (props: Props) => void) => rerender({ reloadKey: 1 })],
    ["the window's focus", () => fireEvent.focus(window)],
  ])("reads again on %s; an unchanged hunk keeps its selection, a new one is checked whole", async (_name, trigger) => {
    const answers = [unstaged([SWAP, DELTA]), unstaged([SWAP, OTHER])];
    const { bridge, hook, loaded, current } = renderStaging({ file_hunks: () => answers.shift() });
    await loaded();
    const swap = current().hunks[0];
    act(() => current().toggleLine(0, 1));

    act(() => trigger(hook.rerender));
    await waitFor(() => expect(current().hunks[1]?.text).toBe(OTHER));
    expect(current().hunks[0]).toBe(swap);
    expect(selected(current().selections.get(0))).toStrictEqual([2]);
    expect(selected(current().selections.get(1))).toStrictEqual([3]);
    expect(reads(bridge)).toBe(2);
  });

  it("changes nothing when the file reads the same", async () => {
    const { bridge, hook, loaded, current } = renderStaging({ file_hunks: unstaged([SWAP]) });
    await loaded();
    act(() => current().toggleLine(0, 2));
    const before = current();
    hook.rerender({ reloadKey: 1 });
    await waitFor(() => expect(reads(bridge)).toBe(2));
    expect(current().fileHunks).toBe(before.fileHunks);
    expect(current().selections).toBe(before.selections);
  });

  it("moves a discard waiting for its confirmation with its hunk, and drops it once its hunk changed", async () => {
    const answers = [unstaged([SWAP, DELTA]), unstaged([DELTA]), unstaged([OTHER])];
    const { bridge, hook, loaded, current } = renderStaging({ file_hunks: () => answers.shift() });
    await loaded();
    act(() => current().askDiscardLines(1));
    expect(current().pendingDiscard).toStrictEqual({ kind: "hunk", index: 1, text: DELTA });

    hook.rerender({ reloadKey: 1 });
    await waitFor(() => expect(current().pendingDiscard).toStrictEqual({ kind: "hunk", index: 0, text: DELTA }));
    hook.rerender({ reloadKey: 2 });
    await waitFor(() => expect(current().pendingDiscard).toBeNull());
    expect(actionCalls(bridge)).toStrictEqual([]);
  });
});

describe("useHunkStaging selection", () => {
  it("flips one line, and all of a hunk's lines or none with the select link", async () => {
    const hunk = "@@ -1,3 +1,3 @@\n-a\n-b\n+c";
    const { loaded, current } = renderStaging({ file_hunks: unstaged([hunk]) });
    await loaded();
    act(() => current().toggleLine(0, 2));
    expect(selected(current().selections.get(0))).toStrictEqual([1, 3]);
    act(() => current().toggleAll(0));
    expect(selected(current().selections.get(0))).toStrictEqual([1, 2, 3]);
    act(() => current().toggleAll(0));
    expect(selected(current().selections.get(0))).toStrictEqual([]);
    // Nothing checked: nothing to discard, nothing asked.
    act(() => current().askDiscardLines(0));
    expect(current().pendingDiscard).toBeNull();
  });
});

describe("useHunkStaging line actions", () => {
  it("sends the checked numbers in the order they were checked with their hunk's text, reads again, then tells the frame", async () => {
    const hunk = "@@ -1,3 +1,3 @@\n-a\n-b\n+c";
    const answers = [unstaged([SWAP, hunk]), unstaged([SWAP])];
    const { bridge, log, onChanged, loaded, current } = renderStaging({
      file_hunks: () => answers.shift(),
      stage_hunk_lines: null,
    });
    await loaded();
    act(() => current().toggleLine(1, 1));
    act(() => current().toggleLine(1, 1));
    act(() => current().applyLines(1, "stage"));

    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(1));
    expect(actionCalls(bridge)).toStrictEqual([
      { cmd: "stage_hunk_lines", args: { repoPath: REPO, path: FILE, hunkIndex: 1, lines: [2, 3, 1], hunk } },
    ]);
    expect(log).toStrictEqual(["file_hunks", "stage_hunk_lines", "file_hunks", "onChanged"]);
    expect(current().hunks).toHaveLength(1);
    expect(current().runningHunk).toBeNull();
  });

  it("starts one action at a time, however quickly it is asked twice", async () => {
    const staging = deferred();
    const { bridge, loaded, current } = renderStaging({
      file_hunks: unstaged([SWAP, AFTER_BLANK]),
      stage_hunk_lines: () => staging.promise,
      stage_file: null,
    });
    await loaded();
    const { applyLines, applyFile } = current();
    act(() => {
      applyLines(0, "stage");
      applyLines(1, "stage");
      applyFile("stage");
    });
    expect(current().runningHunk).toBe(0);
    await act(async () => staging.resolve(null));
    expect(actionCalls(bridge).map((call) => call.cmd)).toStrictEqual(["stage_hunk_lines"]);
  });

  it("on a refusal keeps the text, reads the file again as it is now, and tells the frame nothing", async () => {
    const answers = [unstaged([DELTA]), unstaged([OTHER])];
    const { bridge, log, onChanged, loaded, current } = renderStaging({
      file_hunks: () => answers.shift(),
      discard_hunk_lines: () => {
        throw CHANGED;
      },
    });
    await loaded();
    act(() => current().askDiscardLines(0));
    act(() => current().confirmDiscard());
    expect(current().pendingDiscard).toBeNull();

    await waitFor(() => expect(current().hunks[0]?.text).toBe(OTHER));
    expect(current().error).toBe(CHANGED);
    expect(actionCalls(bridge)).toStrictEqual([
      { cmd: "discard_hunk_lines", args: { repoPath: REPO, path: FILE, hunkIndex: 0, lines: [3], hunk: DELTA } },
    ]);
    expect(log).toStrictEqual(["file_hunks", "discard_hunk_lines", "file_hunks"]);
    expect(onChanged).not.toHaveBeenCalled();
  });

  it.each([
    ["another file", { filePath: "other.txt" }, (answer: ReturnType<typeof deferred>) => answer.resolve(null)],
    [
      "another repository",
      { repoPath: "/home/me/other" },
      (answer: ReturnType<typeof deferred>) => answer.reject(CHANGED),
    ],
  ])("drops an action's answer once %s is shown", async (_name, next, settle) => {
    const staging = deferred();
    const { bridge, onChanged, hook, loaded, current } = renderStaging({
      file_hunks: unstaged([SWAP]),
      stage_hunk_lines: () => staging.promise,
    });
    await loaded();
    act(() => current().applyLines(0, "stage"));
    hook.rerender(next);
    await waitFor(() => expect(reads(bridge)).toBe(2));
    await act(async () => settle(staging));
    // Neither the success's reading and telling nor the refusal's text and reading.
    expect(onChanged).not.toHaveBeenCalled();
    expect(current().error).toBeNull();
    expect(current().runningHunk).toBeNull();
    expect(reads(bridge)).toBe(2);
  });
});

describe("useHunkStaging whole-file actions", () => {
  it("stages a file it cannot split, then tells the frame and goes back", async () => {
    const { bridge, log, loaded, current } = renderStaging({ file_hunks: binary, stage_file: null });
    await loaded();
    act(() => current().applyFile("stage"));
    await waitFor(() => expect(log.at(-1)).toBe("onBack"));
    expect(log).toStrictEqual(["file_hunks", "stage_file", "onChanged", "onBack"]);
    expect(actionCalls(bridge)).toStrictEqual([{ cmd: "stage_file", args: { repoPath: REPO, path: FILE } }]);
  });

  it("runs the whole-file discard only once confirmed, and shows its refusal", async () => {
    const { bridge, onBack, loaded, current } = renderStaging({
      file_hunks: binary,
      discard_file: () => {
        throw "couldn't remove src/main.ts: Permission denied";
      },
    });
    await loaded();
    act(() => current().askDiscardFile());
    act(() => current().cancelDiscard());
    act(() => current().confirmDiscard());
    expect(actionCalls(bridge)).toStrictEqual([]);

    act(() => current().askDiscardFile());
    act(() => current().confirmDiscard());
    await waitFor(() => expect(current().error).toBe("couldn't remove src/main.ts: Permission denied"));
    expect(actionCalls(bridge)).toStrictEqual([{ cmd: "discard_file", args: { repoPath: REPO, path: FILE } }]);
    expect(current().runningFile).toBeNull();
    expect(onBack).not.toHaveBeenCalled();
  });
});

describe("useHunkStaging with a runner of its caller's", () => {
  it("hands the runner the call and what follows it, and runs nothing of its own around them", async () => {
    const seen: string[] = [];
    const run: RunRepoChange = async (send, after) => {
      seen.push("run");
      const answer = await send();
      seen.push("sent");
      await after(answer);
      seen.push("after");
    };
    const { log, loaded, current } = renderStaging({ file_hunks: unstaged([SWAP]), unstage_hunk_lines: null }, { run });
    await loaded();
    act(() => current().applyLines(0, "unstage"));
    await waitFor(() => expect(seen).toStrictEqual(["run", "sent", "after"]));
    expect(log).toStrictEqual(["file_hunks", "unstage_hunk_lines", "file_hunks", "onChanged"]);
  });

  it("reads nothing and tells nobody when the runner leaves the follow-up out, and is ready again", async () => {
    const run: RunRepoChange = async (send) => {
      await send();
    };
    const { log, onChanged, onBack, loaded, current } = renderStaging(
      { file_hunks: binary, stage_file: null },
      { run },
    );
    await loaded();
    act(() => current().applyFile("stage"));
    await waitFor(() => expect(log).toStrictEqual(["file_hunks", "stage_file"]));
    await waitFor(() => expect(current().runningFile).toBeNull());
    expect(onChanged).not.toHaveBeenCalled();
    expect(onBack).not.toHaveBeenCalled();
  });
});
