// What the repository view shows: the loaded window of the commit graph, the status, the branches and the
// stashes, with the refresh that reloads them together, paging of the history and the pulse of the HEAD commit.
//
// The data belong to one session of the frame model (one entry into a repository). Until a refresh of the
// session now open has stored its answers, the views are loading, so nothing of the repository left shows under
// the new one's name; a refresh that fails says why instead.
//
// Every request that stores a graph (a refresh or a page of history) is numbered as it starts, and the newest
// one wins: an answer that comes after a newer request has stored its own is dropped, whatever order they
// arrive in. Each stored graph brings the limit it was asked with, so the limit always matches the graph shown.
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from "react";
import { flushSync } from "react-dom";
import { rejectionText } from "../bridge/invoke";
import { backendApi } from "../commands/backendApi";
import type { BranchInfo, CommitGraph, FileStatus, StashEntry } from "../commands/records";
import type { FrameStore } from "../frame/useFrameModel";
import { isHeadCommit } from "../views/shared";
import { EMPTY_GRAPH, HEAD_PULSE_MS, HISTORY_PAGE_SIZE } from "./frameTypes";

/** The fingerprint a refresh saw, which the watcher compares its polls with. */
export interface Baseline {
  path: string;
  fingerprint: string;
}

/** Each view's own failure in the newest refresh that answered for it, or null. */
export interface ViewErrors {
  graph: string | null;
  status: string | null;
  branches: string | null;
  stashes: string | null;
}

const NO_VIEW_ERRORS: ViewErrors = { graph: null, status: null, branches: null, stashes: null };

/** The name the branch pill shows while no branch is checked out. */
const DETACHED_HEAD = "HEAD";

/**
 * Reloads graph, status, branches and stashes of `path`. Resolves with the graph answered, or null when the
 * refresh failed (its error is then shown) or answered for a repository no longer open.
 */
export type Refresh = (path: string, limit?: number, seen?: string) => Promise<CommitGraph | null>;

/** The views' data of one session. */
interface Loaded {
  session: number;
  /** A refresh of this session has stored its answers. */
  ready: boolean;
  /** The newest failure of this session's refresh or paging, until a refresh (or, for paging's, a page) succeeds. */
  error: string | null;
  /** `error` is a page's failure. */
  pageFailed: boolean;
  /** The views whose query failed in the newest stored refresh: each keeps what it showed before. */
  viewErrors: ViewErrors;
  graph: CommitGraph;
  graphLimit: number;
  files: FileStatus[];
  branches: BranchInfo[];
  stashes: StashEntry[];
}

function emptyLoaded(session: number): Loaded {
  return {
    session,
    ready: false,
    error: null,
    pageFailed: false,
    viewErrors: NO_VIEW_ERRORS,
    graph: EMPTY_GRAPH,
    graphLimit: HISTORY_PAGE_SIZE,
    files: [],
    branches: [],
    stashes: [],
  };
}

export interface RepoData {
  /** "loading" until the open session's first refresh has stored its answers; "failed" when it could not. */
  phase: "loading" | "ready" | "failed";
  /** The newest refresh failure of the open session; shown over the views while it stands. */
  error: string | null;
  /** What each view's own query answered with when it failed (the others show their answers). */
  viewErrors: ViewErrors;
  graph: CommitGraph;
  graphLimit: number;
  loadingMore: boolean;
  files: FileStatus[];
  branches: BranchInfo[];
  stashes: StashEntry[];
  pulseHash: string | null;
  refresh: Refresh;
  /** The newest `refresh`, for timers that must use the current graph limit without restarting. */
  refreshRef: MutableRefObject<Refresh>;
  /** The fingerprint taken by the newest stored refresh, shared with the watcher. */
  baselineRef: MutableRefObject<Baseline | null>;
  loadMoreHistory: () => Promise<void>;
  pulseHead: (graph: CommitGraph) => void;
  /** Reloads only the status of `path` (after a staging change); dropped when another repository is open. */
  reloadStatus: (path: string) => Promise<void>;
  /** Shows a failure over the views of `path` while it is open, until the next refresh succeeds. */
  showError: (path: string, text: string) => void;
}

type Settled<T> = { ok: true; value: T } | { ok: false; error: string };

function settle<T>(promise: Promise<T>): Promise<Settled<T>> {
  return promise.then(
    (value) => ({ ok: true as const, value }),
    (reason: unknown) => ({ ok: false as const, error: rejectionText(reason) }),
  );
}

export function useRefresh({ store }: { store: Pick<FrameStore, "model" | "current" | "dispatch"> }): RepoData {
  const { current, dispatch } = store;
  const session = store.model.session;
  const [loaded, setLoaded] = useState<Loaded>(() => emptyLoaded(session));
  const loadedRef = useRef(loaded);
  // The session whose page of history is loading, if any: a page of a repository left does not hold back the
  // paging of the one entered, nor show as its loading.
  const [loadingMore, setLoadingMore] = useState<number | null>(null);
  const [pulseHash, setPulseHash] = useState<string | null>(null);
  const baselineRef = useRef<Baseline | null>(null);
  // Requests are numbered as they start; `stored` is the number of the newest one whose answer is shown.
  const started = useRef(0);
  const stored = useRef(0);
  const loadingMoreRef = useRef<number | null>(null);
  const pulseTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  /** The data of `forSession`, changed by `change`; another session's data are started afresh. */
  const store_ = useCallback((forSession: number, change: (data: Loaded) => Loaded) => {
    const base = loadedRef.current.session === forSession ? loadedRef.current : emptyLoaded(forSession);
    const next = change(base);
    loadedRef.current = next;
    setLoaded(next);
  }, []);

  /** The session `path` is open in now, or null when another repository (or none) is open. */
  const sessionOf = useCallback(
    (path: string): number | null => {
      const now = current();
      return now.repo?.path === path ? now.session : null;
    },
    [current],
  );

  const refresh = useCallback<Refresh>(
    async (path, limit, seen) => {
      const asked = sessionOf(path);
      if (asked === null) return null;
      const number = ++started.current;
      const own = loadedRef.current.session === asked ? loadedRef.current : emptyLoaded(asked);
      const askedLimit = limit ?? own.graphLimit;
      // The baseline must never be newer than what the views show, or a change made while they load would
      // become the baseline unseen. A fingerprint read before the refresh (the watcher's) is old enough, and
      // the four go out at once. Otherwise the fingerprint is asked for first with the graph, branches and
      // stashes beside it, and the status, which holds most of what the fingerprint sums up, is read once
      // the fingerprint is. A fingerprint that cannot be read only leaves the baseline alone.
      const fingerprintRead =
        seen !== undefined ? Promise.resolve(seen) : backendApi.repoFingerprint(path).catch(() => null);
      const statusRead =
        seen !== undefined ? backendApi.status(path) : fingerprintRead.then(() => backendApi.status(path));
      // Each view shows its own answer or its own failure: one query that fails (a graph git cannot print,
      // a stash list it cannot read) leaves the other views their answers.
      const [fingerprint, graphRead, filesRead, branchesRead, stashesRead] = await Promise.all([
        fingerprintRead,
        settle(backendApi.commitGraph(path, askedLimit)),
        settle(statusRead),
        settle(backendApi.listBranches(path)),
        settle(backendApi.listStashes(path)),
      ]);
      const reads = [graphRead, filesRead, branchesRead, stashesRead];
      if (reads.every((read) => !read.ok)) {
        if (sessionOf(path) !== asked || number < stored.current) return null;
        stored.current = number;
        const reason = reads[0]!.ok ? null : reads[0]!.error;
        store_(asked, (data) => ({ ...data, error: reason, pageFailed: false }));
        return null;
      }
      const graph = graphRead.ok ? graphRead.value : null;
      if (sessionOf(path) !== asked) return null;
      if (number < stored.current) return graph;
      stored.current = number;
      if (fingerprint !== null) baselineRef.current = { path, fingerprint };
      store_(asked, (data) => {
        const base = data.ready ? data : { ...data, graph: EMPTY_GRAPH, files: [], branches: [], stashes: [] };
        return {
          session: asked,
          ready: true,
          error: null,
          pageFailed: false,
          viewErrors: {
            graph: graphRead.ok ? null : graphRead.error,
            status: filesRead.ok ? null : filesRead.error,
            branches: branchesRead.ok ? null : branchesRead.error,
            stashes: stashesRead.ok ? null : stashesRead.error,
          },
          graph: graphRead.ok ? graphRead.value : base.graph,
          graphLimit: graphRead.ok ? askedLimit : base.graphLimit,
          files: filesRead.ok ? filesRead.value : base.files,
          branches: branchesRead.ok ? branchesRead.value : base.branches,
          stashes: stashesRead.ok ? stashesRead.value : base.stashes,
        };
      });
      // No branch is current while HEAD is detached (as opening such a repository says, "HEAD"); in a
      // repository without any commit yet the unborn branch keeps the name it was opened with.
      if (branchesRead.ok) {
        const currentName =
          branchesRead.value.find((branch) => branch.isCurrent)?.name ??
          (graph !== null && graph.commits.length > 0 ? DETACHED_HEAD : null);
        if (currentName !== null) dispatch({ type: "branchSeen", path, currentBranch: currentName });
      }
      return graph;
    },
    [sessionOf, store_, dispatch],
  );

  const refreshRef = useRef(refresh);
  useEffect(() => {
    refreshRef.current = refresh;
  });

  const loadMoreHistory = useCallback(async () => {
    const path = current().repo?.path;
    if (path === undefined) return;
    const asked = sessionOf(path);
    const own = loadedRef.current;
    if (asked === null || loadingMoreRef.current === asked) return;
    if (own.session !== asked || !own.ready || !own.graph.hasMore) return;
    loadingMoreRef.current = asked;
    setLoadingMore(asked);
    const done = () => {
      if (loadingMoreRef.current === asked) loadingMoreRef.current = null;
      setLoadingMore((loading) => (loading === asked ? null : loading));
    };
    const limit = own.graphLimit + HISTORY_PAGE_SIZE;
    const number = ++started.current;
    try {
      const graph = await backendApi.commitGraph(path, limit);
      if (sessionOf(path) === asked && number > stored.current) {
        stored.current = number;
        // A page that succeeds takes back the failure of the page before it, not a refresh's. It is drawn in the
        // answer's own turn, with the loading text gone: left to be scheduled, its render waits behind the frame
        // being painted meanwhile, and so does every page of a scroll to the end.
        flushSync(() => {
          store_(asked, (data) => ({
            ...data,
            graph,
            graphLimit: limit,
            error: data.pageFailed ? null : data.error,
            pageFailed: false,
          }));
          done();
        });
      }
    } catch (reason) {
      // The graph and its limit stay as they were, and the next scroll asks again; the failure is shown as a
      // refresh's is, unless a newer answer has been stored meanwhile or another repository is open.
      if (sessionOf(path) === asked && number > stored.current) {
        store_(asked, (data) => ({ ...data, error: rejectionText(reason), pageFailed: true }));
      }
    } finally {
      done();
    }
  }, [current, sessionOf, store_]);

  const pulseHead = useCallback((answered: CommitGraph) => {
    const head = answered.commits.find(isHeadCommit);
    if (!head) return;
    setPulseHash(head.hash);
    if (pulseTimer.current !== null) clearTimeout(pulseTimer.current);
    pulseTimer.current = setTimeout(() => {
      pulseTimer.current = null;
      setPulseHash((shown) => (shown === head.hash ? null : shown));
    }, HEAD_PULSE_MS);
  }, []);

  useEffect(
    () => () => {
      if (pulseTimer.current !== null) clearTimeout(pulseTimer.current);
    },
    [],
  );

  const reloadStatus = useCallback(
    async (path: string) => {
      const asked = sessionOf(path);
      if (asked === null) return;
      const files = await backendApi.status(path);
      if (sessionOf(path) === asked && loadedRef.current.session === asked && loadedRef.current.ready) {
        store_(asked, (data) => ({ ...data, files }));
      }
    },
    [sessionOf, store_],
  );

  const showError = useCallback(
    (path: string, text: string) => {
      const asked = sessionOf(path);
      if (asked !== null) store_(asked, (data) => ({ ...data, error: text, pageFailed: false }));
    },
    [sessionOf, store_],
  );

  // What this render shows: the open session's data, or nothing while they load.
  const shown = loaded.session === session ? loaded : emptyLoaded(session);
  const phase = shown.ready ? "ready" : shown.error !== null ? "failed" : "loading";
  return {
    phase,
    error: shown.error,
    viewErrors: shown.viewErrors,
    graph: shown.graph,
    graphLimit: shown.graphLimit,
    loadingMore: loadingMore === session,
    files: shown.files,
    branches: shown.branches,
    stashes: shown.stashes,
    pulseHash,
    refresh,
    refreshRef,
    baselineRef,
    loadMoreHistory,
    pulseHead,
    reloadStatus,
    showError,
  };
}
