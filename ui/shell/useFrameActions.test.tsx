import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { GitResultWire, RepoInfo } from "../commands/records";
import { installBridge, type Reply } from "../test/bridge";
import { frameMocks, useTestFrame } from "../test/frameHarness";
import { useFrameActions, type ActionInputs } from "./useFrameActions";

const REPO: RepoInfo = { name: "a", path: "/r/a", currentBranch: "main" };

function result(overrides: Partial<GitResultWire> = {}): GitResultWire {
  return {
    success: true,
    auth_error: false,
    network_error: false,
    conflict: false,
    non_fast_forward: false,
    raw_stderr: null,
    data: {},
    command: "git push",
    ...overrides,
  };
}

// The actions on a real frame model and runner, with the refresh, pulse, undo record and the frame's own setters
// recording into one log of the order things happened in.
function setup(responders: Record<string, Reply>, message = "add notes") {
  const bridge = installBridge(responders);
  const log: string[] = [];
  const mocks = frameMocks(log);
  const reloadStatus = vi.fn(async (path: string) => {
    log.push(`status ${path}`);
  });
  const showError = vi.fn((path: string, text: string) => log.push(`error ${path} ${text}`));
  const setMessage = vi.fn((text: string) => log.push(`message "${text}"`));
  const setActiveTab = vi.fn((tab: string) => log.push(`tab ${tab}`));
  const { result: hook } = renderHook(() => {
    const frame = useTestFrame(log, mocks, REPO);
    const inputs: ActionInputs = { ...frame, reloadStatus, showError, message, setMessage, setActiveTab };
    return { frame, actions: useFrameActions(inputs) };
  });
  return {
    bridge,
    log,
    mocks,
    store: () => hook.current.frame.store,
    actions: () => hook.current.actions,
  };
}

describe("the frame's actions", () => {
  it.each([
    [
      "a pull that brought commits",
      "pull",
      result({ data: { commits: 2, before: "1234567", after: "89abcde" }, command: "git pull" }),
      [
        "busy pull",
        "explain pull",
        'record {"kind":"pull","targetHash":"1234567"}',
        "refresh /r/a",
        "pulse",
        "busy null",
      ],
    ],
    [
      "a push to an existing upstream",
      "push",
      result({ data: { hadUpstream: true, commits: 1, before: "1234567" } }),
      [
        "busy push",
        "explain push",
        'record {"kind":"push","targetHash":"1234567"}',
        "refresh /r/a",
        "pulse",
        "busy null",
      ],
    ],
    [
      "a push the remote refused after a reset",
      "push",
      result({ success: false, non_fast_forward: true, data: { remote: "origin", rewound: true } }),
      ["busy push", "explain push failed", "open forcePush", "refresh /r/a", "busy null"],
    ],
    [
      "a rejected push without rewound, or a remote the data does not name",
      "push",
      result({ success: false, non_fast_forward: true, data: { rewound: false } }),
      ["busy push", "explain push failed", "refresh /r/a", "busy null"],
    ],
    [
      "a pull that stopped on conflicts",
      "pull",
      result({ success: false, conflict: true, data: { files: ["a.txt"] } }),
      [
        "busy pull",
        "explain merge failed",
        'paused {"kind":"merge","target":"the remote"}',
        "refresh /r/a",
        "busy null",
      ],
    ],
    [
      "a pull that failed on the network",
      "pull",
      result({ success: false, network_error: true, data: { remote: "origin" } }),
      ["busy pull", "explain pull failed", "refresh /r/a", "busy null"],
    ],
  ] as const)("runs %s in order", async (_label, kind, answer, expected) => {
    const { log, actions, bridge } = setup({ [kind]: answer });
    await act(() => actions().runCommand(kind));
    expect(log).toEqual(expected);
    expect(bridge.calls).toEqual([{ cmd: kind, args: { repoPath: "/r/a" } }]);
  });

  it("offers a force push naming the remote as the remote when the data does not", async () => {
    const { actions, store } = setup({
      push: result({ success: false, non_fast_forward: true, data: { rewound: true } }),
    });
    await act(() => actions().runCommand("push"));
    expect(store().current().open).toEqual({ kind: "forcePush", remote: "the remote" });
  });

  it("opens the stash dialog for the sidebar's stash and runs nothing", async () => {
    const { log, actions, bridge } = setup({});
    await act(() => actions().runCommand("stash"));
    expect(log).toEqual(["open stash"]);
    expect(bridge.calls).toEqual([]);
  });

  it("stashes with the label as typed and the chosen paths, and lets nothing pulse", async () => {
    const { log, actions, bridge } = setup({ stash: result({ data: { files: 2 }, command: "git stash push" }) });
    await act(() => actions().confirmStash("", null));
    expect(bridge.calls).toEqual([{ cmd: "stash", args: { repoPath: "/r/a", message: "", paths: null } }]);
    expect(log).toEqual([
      "close stash",
      "busy stash",
      "explain stash",
      'record {"kind":"stash"}',
      "refresh /r/a",
      "busy null",
    ]);
  });

  it.each([
    [
      "chosen files, one left changed",
      ["a.txt", "b.txt"],
      { files: 2, taken: ["a.txt", "b.txt"], stillChanged: ["c.txt"] },
      [
        "took the changes to a.txt, b.txt out of your working directory",
        "saved 2 files as a stash entry",
        "left the changes to c.txt in your working directory",
      ],
    ],
    [
      "every tracked change, untracked files left",
      null,
      { files: 1, stillChanged: ["n1.txt", "n2.txt", "n3.txt", "n4.txt", "n5.txt"] },
      [
        "took every tracked change out of your working directory",
        "saved 1 file as a stash entry",
        "left the changes to n1.txt, n2.txt, n3.txt and 2 more files in your working directory",
      ],
    ],
    [
      "chosen files that were every change",
      ["a.txt"],
      { files: 1, taken: ["a.txt"], stillChanged: [] },
      [
        "took the changes to a.txt out of your working directory",
        "saved 1 file as a stash entry",
        "your working directory is clean now",
      ],
    ],
  ])("explains a stash of %s by what it took and what stays", async (_name, paths, data, steps) => {
    const { actions, store } = setup({ stash: result({ data, command: "git stash push" }) });
    await act(() => actions().confirmStash("", paths));
    expect(store().current().lastAction?.steps).toEqual(steps);
  });

  it("force-pushes after closing the offer, records nothing and pulses on success", async () => {
    const { log, actions, store } = setup({
      force_push: result({ data: { remote: "origin", before: "1", after: "2" } }),
    });
    await act(() => actions().confirmForcePush());
    expect(log).toEqual([]);
    act(() => store().dispatch({ type: "open", dialog: { kind: "forcePush", remote: "origin" } }));
    await act(() => actions().confirmForcePush());
    expect(log).toEqual([
      "open forcePush",
      "close forcePush",
      "busy forcePush",
      "explain forcePush",
      "refresh /r/a",
      "pulse",
      "busy null",
    ]);
  });

  it("commits the message as typed; a success empties it, shows the graph and records the undo", async () => {
    const { log, actions, bridge } = setup(
      { commit: result({ data: { beforeHead: "1234567", after: "89abcde", files: 1 }, command: "git commit -m x" }) },
      "  add notes\n",
    );
    await act(() => actions().commitStaged());
    expect(bridge.calls).toEqual([{ cmd: "commit", args: { repoPath: "/r/a", message: "  add notes\n" } }]);
    expect(log).toEqual([
      "busy commit",
      "explain commit",
      'message ""',
      "tab graph",
      'record {"kind":"commit","targetHash":"1234567"}',
      "refresh /r/a",
      "pulse",
      "busy null",
    ]);
  });

  it("keeps the message and the tab when git refuses the commit, and explains the failure", async () => {
    const { log, actions } = setup({ commit: result({ success: false, raw_stderr: "nothing to commit" }) });
    await act(() => actions().commitStaged());
    expect(log).toEqual(["busy commit", "explain commit failed", "refresh /r/a", "busy null"]);
  });

  it("shows a rejected call as a failure of the commit, whatever learning mode, and refreshes nothing", async () => {
    const { log, actions, store } = setup({
      commit: () => {
        throw "failed to run git: No such file or directory";
      },
    });
    await act(() => actions().commitStaged());
    expect(log).toEqual(["busy commit", "explain commit failed", "busy null"]);
    expect(store().current().lastAction?.result).toBe("failed to run git: No such file or directory");
  });

  it("explains an answer that arrives after another repository was opened, but stores nothing of it there", async () => {
    let answer!: (value: unknown) => void;
    const { log, actions, store } = setup({
      commit: () => new Promise((resolve) => (answer = resolve)),
    });
    let running!: Promise<void>;
    act(() => {
      running = actions().commitStaged();
    });
    act(() => store().dispatch({ type: "enter", repo: { name: "b", path: "/r/b", currentBranch: "main" } }));
    await act(async () => {
      answer(result({ data: { beforeHead: "1234567" } }));
      await running;
    });
    expect(log).toEqual(["busy commit", "enter /r/b", "explain commit", "busy null"]);
  });

  it("drops a push's conflict and force-push offer for a repository no longer open", async () => {
    let answer!: (value: unknown) => void;
    const { log, actions, store } = setup({ pull: () => new Promise((resolve) => (answer = resolve)) });
    let running!: Promise<void>;
    act(() => {
      running = actions().runCommand("pull");
    });
    act(() => store().dispatch({ type: "leave" }));
    await act(async () => {
      answer(result({ success: false, conflict: true }));
      await running;
    });
    expect(log).toEqual(["busy pull", "explain merge failed", "busy null"]);
    expect(store().current().open).toBeNull();
  });

  it.each([
    ["stages an unstaged file", false, "stage_file"],
    ["unstages a staged file", true, "unstage_file"],
  ])("%s, then reloads only the status, without a busy action", async (_label, staged, cmd) => {
    const { log, actions, bridge } = setup({ stage_file: null, unstage_file: null });
    await act(() => actions().toggleFileStaged({ path: "a b.txt", staged, statusLabel: "modified", pathLossy: false }));
    expect(bridge.calls).toEqual([{ cmd, args: { repoPath: "/r/a", path: "a b.txt" } }]);
    expect(log).toEqual(["status /r/a"]);
  });
});

describe("a pull paused on conflicts", () => {
  it("carries what its merge brings in, so that its continue is explained with what it finished", async () => {
    const { actions, store } = setup({
      pull: result({
        success: false,
        conflict: true,
        data: { branch: "main", target: "origin/main", files: ["a.txt"] },
      }),
      merge_preview: { outcome: "conflict", commits: 2, files: ["a.txt"], current_branch: "main" },
    });
    await act(() => actions().runCommand("pull"));
    expect(store().current().open).toEqual({
      kind: "paused",
      op: { kind: "merge", target: "origin/main", context: { branch: "main", commits: 2 } },
      abortChanges: null,
    });
  });
});

describe("a staging toggle that is rejected", () => {
  it("shows the rejection over the views", async () => {
    const { log, actions } = setup({
      stage_file: () => {
        throw "fatal: Unable to create '.git/index.lock': File exists.";
      },
    });
    await act(() =>
      actions().toggleFileStaged({ path: "a.txt", staged: false, statusLabel: "modified", pathLossy: false }),
    );
    expect(log).toEqual(["error /r/a fatal: Unable to create '.git/index.lock': File exists."]);
  });
});
