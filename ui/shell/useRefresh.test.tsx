import { act, renderHook } from "@testing-library/react";
import { INITIAL_FRAME } from "../frame/frameModel";
import { useFrameModel } from "../frame/useFrameModel";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { RepoInfo } from "../commands/records";
import { installBridge } from "../test/bridge";
import { HEAD_HASH, PARENT_HASH, branchesWire, deferred, graphWire, repoResponders } from "./testRepo";
import { useRefresh } from "./useRefresh";

// The refresh hook beside a frame model with `initial` open; `setRepo` enters another repository (or leaves).
function useHarness(initial: RepoInfo | null) {
  const store = useFrameModel({ ...INITIAL_FRAME, repo: initial, session: 1 });
  const setRepo = (next: RepoInfo | null) =>
    store.dispatch(next === null ? { type: "leave" } : { type: "enter", repo: next });
  return { repo: store.model.repo, setRepo, data: useRefresh({ store }) };
}

const A: RepoInfo = { name: "a", path: "/r/a", currentBranch: "main" };
const B: RepoInfo = { name: "b", path: "/r/b", currentBranch: "main" };

afterEach(() => {
  vi.useRealTimers();
});

describe("refresh", () => {
  it("stores the four answers together, with the fingerprint it read first as the watcher's baseline", async () => {
    const bridge = installBridge(repoResponders({ repo_fingerprint: "fp-a" }));
    const { result } = renderHook(() => useHarness(A));
    let graph;
    await act(async () => {
      graph = await result.current.data.refresh("/r/a");
    });
    expect(graph).toBe(result.current.data.graph);
    expect(result.current.data.graph.commits.map((c) => c.hash)).toEqual([HEAD_HASH, PARENT_HASH]);
    expect(result.current.data.files).toEqual([
      { path: "notes.txt", staged: false, statusLabel: "modified", pathLossy: false },
    ]);
    expect(result.current.data.branches[0]!.name).toBe("main");
    expect(result.current.data.baselineRef.current).toEqual({ path: "/r/a", fingerprint: "fp-a" });
    expect(bridge.calls.find((c) => c.cmd === "commit_graph")?.args).toEqual({ repoPath: "/r/a", limit: 30 });
  });

  it("asks for the graph, branches and stashes beside the fingerprint, and for the status once it is read", async () => {
    const fingerprint = deferred<unknown>();
    const bridge = installBridge(repoResponders({ repo_fingerprint: () => fingerprint.promise }));
    const { result } = renderHook(() => useHarness(A));
    let refreshed!: Promise<unknown>;
    await act(async () => {
      refreshed = result.current.data.refresh("/r/a");
      await Promise.resolve();
    });
    const sent = () => bridge.calls.map((c) => c.cmd).sort();
    expect(sent()).toEqual(["commit_graph", "list_branches", "list_stashes", "repo_fingerprint"]);
    expect(result.current.data.graph.commits).toEqual([]);

    await act(async () => {
      fingerprint.resolve("fp-a");
      await refreshed;
    });
    expect(sent()).toEqual(["commit_graph", "list_branches", "list_stashes", "repo_fingerprint", "status"]);
    expect(result.current.data.files).toHaveLength(1);
    expect(result.current.data.baselineRef.current).toEqual({ path: "/r/a", fingerprint: "fp-a" });

    // A fingerprint that cannot be read still lets the status and the views load; the baseline stays.
    installBridge(
      repoResponders({
        repo_fingerprint: () => {
          throw "fatal: not a git repository";
        },
        status: [],
      }),
    );
    await act(async () => {
      await result.current.data.refresh("/r/a");
    });
    expect(result.current.data.files).toEqual([]);
    expect(result.current.data.baselineRef.current).toEqual({ path: "/r/a", fingerprint: "fp-a" });
  });

  it("takes a fingerprint read before it as the baseline, and sends the four at once without reading another", async () => {
    const bridge = installBridge(repoResponders({ repo_fingerprint: "fp-newer" }));
    const { result } = renderHook(() => useHarness(A));
    await act(async () => {
      await result.current.data.refresh("/r/a", 30, "fp-polled");
    });
    expect(bridge.calls.map((c) => c.cmd).sort()).toEqual(["commit_graph", "list_branches", "list_stashes", "status"]);
    expect(result.current.data.files).toHaveLength(1);
    expect(result.current.data.baselineRef.current).toEqual({ path: "/r/a", fingerprint: "fp-polled" });
  });

  it("shows each view its own answer when one of the four is rejected, and that view its own failure", async () => {
    installBridge(
      repoResponders({
        commit_graph: graphWire("top", false),
        list_stashes: () => {
          throw "fatal: bad object refs/stash";
        },
      }),
    );
    const { result } = renderHook(() => useHarness(A));
    await act(async () => {
      expect(await result.current.data.refresh("/r/a")).not.toBeNull();
    });
    expect(result.current.data.phase).toBe("ready");
    expect(result.current.data.error).toBeNull();
    expect(result.current.data.viewErrors).toEqual({
      graph: null,
      status: null,
      branches: null,
      stashes: "fatal: bad object refs/stash",
    });
    expect(result.current.data.graph.commits[0]!.message).toBe("top");
    expect(result.current.data.stashes).toEqual([]);
  });

  it("stores nothing when all four are rejected, and says why instead of loading on", async () => {
    const fail = () => {
      throw "fatal: not a git repository";
    };
    installBridge(repoResponders({ commit_graph: fail, status: fail, list_branches: fail, list_stashes: fail }));
    const { result } = renderHook(() => useHarness(A));
    await act(async () => {
      expect(await result.current.data.refresh("/r/a")).toBeNull();
    });
    expect(result.current.data.phase).toBe("failed");
    expect(result.current.data.error).toBe("fatal: not a git repository");
    expect(result.current.data.graph.commits).toEqual([]);
    expect(result.current.data.files).toEqual([]);
    expect(result.current.data.baselineRef.current).toBeNull();
  });

  // The branch pill follows HEAD: a branch switched to outside, HEAD detached outside, or a repository with no
  // commit yet, whose unborn branch has no row in the branch list.
  it.each([
    ["another branch is current", branchesWire("topic"), graphWire(), "topic"],
    [
      "HEAD is detached",
      [{ name: "main", is_current: false, upstream: null, ahead: 0, behind: 0, upstream_gone: false }],
      graphWire(),
      "HEAD",
    ],
    ["nothing is committed yet", [], { commits: [], edges: [], lane_count: 0, has_more: false, warning: null }, "main"],
  ])("names the current branch when %s", async (_name, branches, graph, shown) => {
    installBridge(repoResponders({ list_branches: branches, commit_graph: graph }));
    const { result } = renderHook(() => useHarness(A));
    await act(async () => {
      await result.current.data.refresh("/r/a");
    });
    expect(result.current.repo?.currentBranch).toBe(shown);
  });

  it("drops answers for a repository that is no longer open, and a refresh overtaken by a newer one", async () => {
    const slow = deferred<unknown>();
    let graphs: Array<() => unknown> = [() => slow.promise];
    installBridge(repoResponders({ commit_graph: () => graphs.shift()!(), list_branches: branchesWire("topic") }));
    const { result } = renderHook(() => useHarness(A));

    // A refresh of A still runs when the user opens B.
    let stale!: Promise<unknown>;
    act(() => {
      stale = result.current.data.refresh("/r/a");
    });
    act(() => result.current.setRepo(B));
    await act(async () => {
      slow.resolve(graphWire("from a"));
      await stale;
    });
    expect(result.current.data.graph.commits).toEqual([]);
    expect(result.current.data.files).toEqual([]);
    expect(result.current.repo).toBe(B);

    // Two refreshes of B: the older answers last and is dropped.
    const older = deferred<unknown>();
    graphs = [() => older.promise, () => graphWire("newer")];
    let first!: Promise<unknown>;
    act(() => {
      first = result.current.data.refresh("/r/b");
    });
    await act(async () => {
      await result.current.data.refresh("/r/b");
    });
    await act(async () => {
      older.resolve(graphWire("older"));
      await first;
    });
    expect(result.current.data.graph.commits[0]!.message).toBe("newer");
    expect(result.current.repo?.currentBranch).toBe("topic");
  });

  it("lets no graph of another repository pulse, and a newer pulse keeps its full time", async () => {
    vi.useFakeTimers();
    const slow = deferred<unknown>();
    installBridge(repoResponders({ commit_graph: () => slow.promise }));
    const { result } = renderHook(() => useHarness(A));
    let stale!: Promise<import("../commands/records").CommitGraph | null>;
    act(() => {
      stale = result.current.data.refresh("/r/a");
    });
    act(() => result.current.setRepo(B));
    await act(async () => {
      slow.resolve(graphWire());
      expect(await stale).toBeNull();
    });
    expect(result.current.data.pulseHash).toBeNull();

    const graph = {
      commits: [
        {
          hash: HEAD_HASH,
          parents: [],
          author: "",
          date: "",
          message: "",
          refs: ["HEAD -> main"],
          lane: 0,
          row: 0,
          onRemote: false,
        },
      ],
      edges: [],
      laneCount: 1,
      hasMore: false,
    };
    act(() => result.current.data.pulseHead(graph));
    expect(result.current.data.pulseHash).toBe(HEAD_HASH);
    act(() => vi.advanceTimersByTime(2_000));
    act(() => result.current.data.pulseHead(graph));
    act(() => vi.advanceTimersByTime(2_000));
    expect(result.current.data.pulseHash).toBe(HEAD_HASH);
    act(() => vi.advanceTimersByTime(600));
    expect(result.current.data.pulseHash).toBeNull();

    act(() => result.current.data.pulseHead({ ...graph, commits: [{ ...graph.commits[0]!, refs: ["main"] }] }));
    expect(result.current.data.pulseHash).toBeNull();
  });
});

describe("loadMoreHistory", () => {
  it("asks for the whole graph again with 30 more, once at a time, and only while there is more", async () => {
    const page = deferred<unknown>();
    let answer: () => unknown = () => graphWire("top", true);
    const bridge = installBridge(repoResponders({ commit_graph: () => answer() }));
    const { result } = renderHook(() => useHarness(A));
    await act(async () => {
      await result.current.data.refresh("/r/a");
    });
    answer = () => page.promise;
    let loading!: Promise<void>;
    act(() => {
      loading = result.current.data.loadMoreHistory();
    });
    expect(result.current.data.loadingMore).toBe(true);
    await act(async () => {
      await result.current.data.loadMoreHistory();
    });
    await act(async () => {
      page.resolve(graphWire("top", false));
      await loading;
    });
    const limits = bridge.calls.filter((c) => c.cmd === "commit_graph").map((c) => c.args.limit);
    expect(limits).toEqual([30, 60]);
    expect(result.current.data.graphLimit).toBe(60);
    expect(result.current.data.loadingMore).toBe(false);

    await act(async () => {
      await result.current.data.loadMoreHistory();
    });
    expect(bridge.calls.filter((c) => c.cmd === "commit_graph")).toHaveLength(2);
  });

  it("draws a page, without the loading text, in the answer's own turn", async () => {
    const page = deferred<unknown>();
    let answer: () => unknown = () => graphWire("top", true);
    installBridge(repoResponders({ commit_graph: () => answer() }));
    const { result } = renderHook(() => useHarness(A));
    await act(async () => {
      await result.current.data.refresh("/r/a");
    });
    answer = () => page.promise;
    let loading!: Promise<void>;
    act(() => {
      loading = result.current.data.loadMoreHistory();
    });
    let drawn: { subject: string | undefined; loadingMore: boolean } | null = null;
    await act(async () => {
      page.resolve(graphWire("sixty", true));
      await loading;
      // Still inside the answer's turn: nothing that React schedules for later has run yet.
      drawn = { subject: result.current.data.graph.commits[0]?.message, loadingMore: result.current.data.loadingMore };
    });
    expect(drawn).toEqual({ subject: "sixty", loadingMore: false });
  });

  it("keeps the graph and its limit when the page is rejected, shows why, and takes it back when a page succeeds", async () => {
    let answer: () => unknown = () => graphWire("top", true);
    installBridge(repoResponders({ commit_graph: () => answer() }));
    const { result } = renderHook(() => useHarness(A));
    await act(async () => {
      await result.current.data.refresh("/r/a");
    });
    answer = () => {
      throw "fatal: unable to read tree";
    };
    await act(async () => {
      await result.current.data.loadMoreHistory();
    });
    expect(result.current.data.graphLimit).toBe(30);
    expect(result.current.data.graph.hasMore).toBe(true);
    expect(result.current.data.loadingMore).toBe(false);
    expect(result.current.data.phase).toBe("ready");
    expect(result.current.data.error).toBe("fatal: unable to read tree");

    answer = () => graphWire("sixty", true);
    await act(async () => {
      await result.current.data.loadMoreHistory();
    });
    expect(result.current.data.graphLimit).toBe(60);
    expect(result.current.data.error).toBeNull();
  });

  it("leaves a view's failure standing through a page that succeeds", async () => {
    let status: () => unknown = () => [];
    installBridge(repoResponders({ commit_graph: graphWire("top", true), status: () => status() }));
    const { result } = renderHook(() => useHarness(A));
    await act(async () => {
      await result.current.data.refresh("/r/a");
    });
    status = () => {
      throw "fatal: index file corrupt";
    };
    await act(async () => {
      await result.current.data.refresh("/r/a");
    });
    await act(async () => {
      await result.current.data.loadMoreHistory();
    });
    expect(result.current.data.graphLimit).toBe(60);
    expect(result.current.data.viewErrors.status).toBe("fatal: index file corrupt");
  });

  it("shows nothing of a page that fails once another repository is open", async () => {
    const page = deferred<unknown>();
    let answer: () => unknown = () => graphWire("top", true);
    installBridge(repoResponders({ commit_graph: () => answer() }));
    const { result } = renderHook(() => useHarness(A));
    await act(async () => {
      await result.current.data.refresh("/r/a");
    });
    answer = () => page.promise;
    let loading!: Promise<void>;
    act(() => {
      loading = result.current.data.loadMoreHistory();
    });
    answer = () => graphWire("from b", false);
    await act(async () => {
      result.current.setRepo(B);
      await result.current.data.refresh("/r/b");
    });
    await act(async () => {
      page.reject("fatal: unable to read tree");
      await loading;
    });
    expect(result.current.data.phase).toBe("ready");
    expect(result.current.data.error).toBeNull();
    expect(result.current.data.graph.commits[0]!.message).toBe("from b");
  });
});

describe("loadMoreHistory across repositories", () => {
  it("pages the repository entered while a page of the one left is still loading, and drops that page", async () => {
    const pageOfA = deferred<unknown>();
    const bridge = installBridge(
      repoResponders({
        commit_graph: (args) =>
          args.repoPath === "/r/a"
            ? args.limit === 60
              ? pageOfA.promise
              : graphWire("top of a", true)
            : graphWire(args.limit === 60 ? "page of b" : "top of b", true),
      }),
    );
    const { result } = renderHook(() => useHarness(A));
    await act(async () => {
      await result.current.data.refresh("/r/a");
    });
    let pagingA!: Promise<void>;
    act(() => {
      pagingA = result.current.data.loadMoreHistory();
    });
    expect(result.current.data.loadingMore).toBe(true);
    await act(async () => {
      result.current.setRepo(B);
      await result.current.data.refresh("/r/b");
    });
    // Nothing of b is loading yet, and its first scroll to the end asks for its own next page.
    expect(result.current.data.loadingMore).toBe(false);
    await act(async () => {
      await result.current.data.loadMoreHistory();
    });
    expect(bridge.calls.filter((c) => c.cmd === "commit_graph").map((c) => c.args)).toContainEqual({
      repoPath: "/r/b",
      limit: 60,
    });
    expect(result.current.data.graph.commits[0]!.message).toBe("page of b");
    expect(result.current.data.graphLimit).toBe(60);
    await act(async () => {
      pageOfA.resolve(graphWire("page of a", false));
      await pagingA;
    });
    expect(result.current.data.graph.commits[0]!.message).toBe("page of b");
    expect(result.current.data.loadingMore).toBe(false);
  });
});

describe("loadMoreHistory against a slow refresh", () => {
  it("keeps the longer graph when a refresh asked before the page answers after it", async () => {
    const slow = deferred<unknown>();
    let holdShort = false;
    installBridge(
      repoResponders({
        commit_graph: (args) =>
          args.limit === 60 ? graphWire("sixty", false) : holdShort ? slow.promise : graphWire("top", true),
      }),
    );
    const { result } = renderHook(() => useHarness(A));
    await act(async () => {
      await result.current.data.refresh("/r/a");
    });
    holdShort = true;
    let old!: Promise<unknown>;
    act(() => {
      old = result.current.data.refresh("/r/a");
    });
    await act(async () => {
      await result.current.data.loadMoreHistory();
    });
    expect(result.current.data.graph.commits[0]!.message).toBe("sixty");
    await act(async () => {
      slow.resolve(graphWire("thirty", true));
      await old;
    });
    expect(result.current.data.graph.commits[0]!.message).toBe("sixty");
    expect(result.current.data.graphLimit).toBe(60);
  });
});

describe("a repository entered", () => {
  it("shows none of the repository left while its own first refresh runs", async () => {
    const slow = deferred<unknown>();
    installBridge(
      repoResponders({
        commit_graph: (args) => (args.repoPath === "/r/b" ? slow.promise : graphWire("from a", false)),
      }),
    );
    const { result } = renderHook(() => useHarness(A));
    await act(async () => {
      await result.current.data.refresh("/r/a");
    });
    expect(result.current.data.phase).toBe("ready");
    let refreshed!: Promise<unknown>;
    act(() => {
      result.current.setRepo(B);
      refreshed = result.current.data.refresh("/r/b");
    });
    expect(result.current.data.phase).toBe("loading");
    expect(result.current.data.graph.commits).toEqual([]);
    expect(result.current.data.files).toEqual([]);
    expect(result.current.data.branches).toEqual([]);
    await act(async () => {
      slow.resolve(graphWire("from b", false));
      await refreshed;
    });
    expect(result.current.data.phase).toBe("ready");
    expect(result.current.data.graph.commits[0]!.message).toBe("from b");
  });
});

describe("the newest answer wins", () => {
  it("drops a page of history that answers after a refresh asked later has stored its answers", async () => {
    const page = deferred<unknown>();
    installBridge(
      repoResponders({
        commit_graph: (args) =>
          args.limit === 60 ? page.promise : graphWire(calls++ === 0 ? "first" : "after commit", true),
      }),
    );
    let calls = 0;
    const { result } = renderHook(() => useHarness(A));
    await act(async () => {
      await result.current.data.refresh("/r/a");
    });
    let paging!: Promise<void>;
    act(() => {
      paging = result.current.data.loadMoreHistory();
    });
    await act(async () => {
      await result.current.data.refresh("/r/a");
    });
    expect(result.current.data.graph.commits[0]!.message).toBe("after commit");
    await act(async () => {
      page.resolve(graphWire("old page", false));
      await paging;
    });
    expect(result.current.data.graph.commits[0]!.message).toBe("after commit");
    expect(result.current.data.graphLimit).toBe(30);
  });

  it("keeps the limit of the graph shown when a refresh started during a page load answers last", async () => {
    const short = deferred<unknown>();
    let holdShort = false;
    installBridge(
      repoResponders({
        commit_graph: (args) =>
          args.limit === 60 ? graphWire("sixty", true) : holdShort ? short.promise : graphWire("top", true),
      }),
    );
    const { result } = renderHook(() => useHarness(A));
    await act(async () => {
      await result.current.data.refresh("/r/a");
    });
    let paging!: Promise<void>;
    act(() => {
      paging = result.current.data.loadMoreHistory();
    });
    holdShort = true;
    let refreshing!: Promise<unknown>;
    act(() => {
      refreshing = result.current.data.refresh("/r/a");
    });
    await act(async () => {
      await paging;
    });
    await act(async () => {
      short.resolve(graphWire("thirty", true));
      await refreshing;
    });
    // The refresh began last, so it wins; the limit is the one it asked with, so the next scroll asks for 60.
    expect(result.current.data.graph.commits[0]!.message).toBe("thirty");
    expect(result.current.data.graphLimit).toBe(30);
  });
});
