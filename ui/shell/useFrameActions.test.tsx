import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { buildExplanation, type ActionKind } from "../commands/explain/catalogue";
import type { GitResult, GitResultWire, RepoInfo } from "../commands/records";
import { installBridge, type Reply } from "../test/bridge";
import { EMPTY_GRAPH } from "./frameTypes";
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

// The actions with recording fakes for every frame service, and a log of the order things happened in.
function setup(responders: Record<string, Reply>, message = "add notes") {
  const bridge = installBridge(responders);
  const log: string[] = [];
  const graph = { ...EMPTY_GRAPH };
  const repoPathRef = { current: REPO.path as string | null };
  const inputs: ActionInputs = {
    repo: REPO,
    repoPathRef,
    setBusy: vi.fn((busy) => log.push(`busy ${String(busy)}`)),
    applyResult: vi.fn((kind: ActionKind, r: GitResult) => {
      log.push(`explain ${kind}`);
      return buildExplanation(kind, r);
    }),
    setLastAction: vi.fn((record) => log.push(`last ${record?.kind}`)),
    refresh: vi.fn(async (path: string) => {
      log.push(`refresh ${path}`);
      return graph;
    }),
    reloadStatus: vi.fn(async (path: string) => {
      log.push(`status ${path}`);
    }),
    pulseHead: vi.fn(() => log.push("pulse")),
    recordUndo: vi.fn((action) => log.push(`undo ${JSON.stringify(action)}`)),
    setPausedOp: vi.fn((op) => log.push(`paused ${JSON.stringify(op)}`)),
    message,
    setMessage: vi.fn((text) => log.push(`message "${text}"`)),
    setActiveTab: vi.fn((tab) => log.push(`tab ${tab}`)),
    setStashDialogOpen: vi.fn((open) => log.push(`stash dialog ${open}`)),
    setForcePushOffer: vi.fn((offer) => log.push(`offer ${JSON.stringify(offer)}`)),
  };
  const { result: hook } = renderHook(() => useFrameActions(inputs));
  return { bridge, log, inputs, repoPathRef, actions: () => hook.current };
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
        'undo {"kind":"pull","targetHash":"1234567"}',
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
        'undo {"kind":"push","targetHash":"1234567"}',
        "refresh /r/a",
        "pulse",
        "busy null",
      ],
    ],
    [
      "a push the remote refused after a reset",
      "push",
      result({ success: false, non_fast_forward: true, data: { remote: "origin", rewound: true } }),
      ["busy push", "explain push", 'offer {"remote":"origin"}', "refresh /r/a", "busy null"],
    ],
    [
      "a rejected push without rewound, or a remote the data does not name",
      "push",
      result({ success: false, non_fast_forward: true, data: { rewound: false } }),
      ["busy push", "explain push", "refresh /r/a", "busy null"],
    ],
    [
      "a pull that stopped on conflicts",
      "pull",
      result({ success: false, conflict: true, data: { files: ["a.txt"] } }),
      ["busy pull", "last merge", 'paused {"kind":"merge","target":"the remote"}', "refresh /r/a", "busy null"],
    ],
    [
      "a pull that failed on the network",
      "pull",
      result({ success: false, network_error: true, data: { remote: "origin" } }),
      ["busy pull", "explain pull", "refresh /r/a", "busy null"],
    ],
  ] as const)("runs %s in order", async (_label, kind, answer, expected) => {
    const { log, actions, bridge } = setup({ [kind]: answer });
    await act(() => actions().runCommand(kind));
    expect(log).toEqual(expected);
    expect(bridge.calls).toEqual([{ cmd: kind, args: { repoPath: "/r/a" } }]);
  });

  it("offers a force push naming the remote as the remote when the data does not", async () => {
    const { log, actions } = setup({
      push: result({ success: false, non_fast_forward: true, data: { rewound: true } }),
    });
    await act(() => actions().runCommand("push"));
    expect(log).toContain('offer {"remote":"the remote"}');
  });

  it("opens the stash dialog for the sidebar's stash and runs nothing", async () => {
    const { log, actions, bridge } = setup({});
    await act(() => actions().runCommand("stash"));
    expect(log).toEqual(["stash dialog true"]);
    expect(bridge.calls).toEqual([]);
  });

  it("stashes with the label as typed and the chosen paths, and lets nothing pulse", async () => {
    const { log, actions, bridge } = setup({ stash: result({ data: { files: 2 }, command: "git stash push" }) });
    await act(() => actions().confirmStash("", null));
    expect(bridge.calls).toEqual([{ cmd: "stash", args: { repoPath: "/r/a", message: "", paths: null } }]);
    expect(log).toEqual([
      "stash dialog false",
      "busy stash",
      "explain stash",
      'undo {"kind":"stash"}',
      "refresh /r/a",
      "busy null",
    ]);
  });

  it("force-pushes after closing the offer, records nothing and pulses on success", async () => {
    const { log, actions } = setup({ force_push: result({ data: { remote: "origin", before: "1", after: "2" } }) });
    await act(() => actions().confirmForcePush());
    expect(log).toEqual(["offer null", "busy forcePush", "explain forcePush", "refresh /r/a", "pulse", "busy null"]);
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
      'undo {"kind":"commit","targetHash":"1234567"}',
      "refresh /r/a",
      "pulse",
      "busy null",
    ]);
  });

  it("keeps the message and the tab when git refuses the commit, and explains the failure", async () => {
    const { log, actions } = setup({ commit: result({ success: false, raw_stderr: "nothing to commit" }) });
    await act(() => actions().commitStaged());
    expect(log).toEqual(["busy commit", "explain commit", "refresh /r/a", "busy null"]);
  });

  it("only clears the busy action when the call is rejected", async () => {
    const { log, actions } = setup({
      commit: () => {
        throw "failed to run git: No such file or directory";
      },
    });
    await act(() => actions().commitStaged());
    expect(log).toEqual(["busy commit", "busy null"]);
  });

  it("explains an answer that arrives after another repository was opened, but stores nothing of it there", async () => {
    let answer!: (value: unknown) => void;
    const { log, actions, repoPathRef } = setup({
      commit: () => new Promise((resolve) => (answer = resolve)),
    });
    let running!: Promise<void>;
    act(() => {
      running = actions().commitStaged();
    });
    repoPathRef.current = "/r/b";
    await act(async () => {
      answer(result({ data: { beforeHead: "1234567" } }));
      await running;
    });
    expect(log).toEqual(["busy commit", "explain commit", "busy null"]);
  });

  it("drops a push's conflict and force-push offer for a repository no longer open", async () => {
    let answer!: (value: unknown) => void;
    const { log, actions, repoPathRef } = setup({ pull: () => new Promise((resolve) => (answer = resolve)) });
    let running!: Promise<void>;
    act(() => {
      running = actions().runCommand("pull");
    });
    repoPathRef.current = null;
    await act(async () => {
      answer(result({ success: false, conflict: true }));
      await running;
    });
    expect(log).toEqual(["busy pull", "last merge", "busy null"]);
  });

  it.each([
    ["stages an unstaged file", false, "stage_file"],
    ["unstages a staged file", true, "unstage_file"],
  ])("%s, then reloads only the status, without a busy action", async (_label, staged, cmd) => {
    const { log, actions, bridge } = setup({ stage_file: null, unstage_file: null });
    await act(() => actions().toggleFileStaged({ path: "a b.txt", staged, statusLabel: "modified" }));
    expect(bridge.calls).toEqual([{ cmd, args: { repoPath: "/r/a", path: "a b.txt" } }]);
    expect(log).toEqual(["status /r/a"]);
  });
});
