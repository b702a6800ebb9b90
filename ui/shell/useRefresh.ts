// What the repository view shows: the loaded window of the commit graph, the status, the branches and the
// stashes, with the refresh that reloads them together, paging of the history and the pulse of the HEAD commit.
//
// Answers are kept only for the repository they were asked for: a refresh, a page of history or a pulse that
// arrives after the user opened another repository is dropped, and so is a refresh overtaken by a later one of
// the same repository that has already stored its answers.
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from "react";
import { backendApi } from "../commands/backendApi";
import type { BranchInfo, CommitGraph, FileStatus, RepoInfo, StashEntry } from "../commands/records";
import { isHeadCommit } from "../views/shared";
import { EMPTY_GRAPH, HEAD_PULSE_MS, HISTORY_PAGE_SIZE } from "./frameTypes";

/** The fingerprint a refresh saw, which the watcher compares its polls with. */
export interface Baseline {
  path: string;
  fingerprint: string;
}

/** The name the branch pill shows while no branch is checked out. */
const DETACHED_HEAD = "HEAD";

export type Refresh = (path: string, limit?: number, seen?: string) => Promise<CommitGraph>;

export interface RefreshInputs {
  repo: RepoInfo | null;
  setRepo: (next: (current: RepoInfo | null) => RepoInfo | null) => void;
  repoPathRef: MutableRefObject<string | null>;
}

export interface RepoData {
  graph: CommitGraph;
  graphLimit: number;
  setGraphLimit: (limit: number) => void;
  loadingMore: boolean;
  files: FileStatus[];
  setFiles: (files: FileStatus[]) => void;
  branches: BranchInfo[];
  stashes: StashEntry[];
  pulseHash: string | null;
  /**
   * Reloads graph, status, branches and stashes of `path`; resolves with the graph it was answered. `seen` is a
   * fingerprint read before the refresh started (the watcher's poll): it becomes the baseline, and none is read.
   */
  refresh: Refresh;
  /** The newest `refresh`, for timers that must use the current graph limit without restarting. */
  refreshRef: MutableRefObject<Refresh>;
  /** The fingerprint taken by the newest stored refresh, shared with the watcher. */
  baselineRef: MutableRefObject<Baseline | null>;
  loadMoreHistory: () => Promise<void>;
  pulseHead: (graph: CommitGraph) => void;
  /** Reloads only the status of `path` (after a staging change); dropped when another repository is open. */
  reloadStatus: (path: string) => Promise<void>;
}

export function useRefresh({ repo, setRepo, repoPathRef }: RefreshInputs): RepoData {
  const [graph, setGraph] = useState<CommitGraph>(EMPTY_GRAPH);
  const [graphLimit, setGraphLimit] = useState(HISTORY_PAGE_SIZE);
  const [loadingMore, setLoadingMore] = useState(false);
  const [files, setFiles] = useState<FileStatus[]>([]);
  const [branches, setBranches] = useState<BranchInfo[]>([]);
  const [stashes, setStashes] = useState<StashEntry[]>([]);
  const [pulseHash, setPulseHash] = useState<string | null>(null);

  const baselineRef = useRef<Baseline | null>(null);
  // Refreshes are numbered as they start; those numbered up to `overtaken` must not store their answers any
  // more, because a later refresh (or a page of history asked after them) already has.
  const started = useRef(0);
  const overtaken = useRef(0);
  // Graphs answered for a repository that was no longer open: they must not make anything pulse.
  const foreignGraphs = useRef(new WeakSet<CommitGraph>());
  const loadingMoreRef = useRef(false);
  const pulseTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const refresh = useCallback(
    async (path: string, limit: number = graphLimit, seen?: string): Promise<CommitGraph> => {
      const number = ++started.current;
      // The baseline must never be newer than what the views show, or a change made while they load would become
      // the baseline unseen. A fingerprint read before the refresh (the watcher's) is old enough, and the four
      // go out at once. Otherwise the fingerprint is asked for first with the graph, branches and stashes beside
      // it, and the status, which holds most of what the fingerprint sums up, is read once the fingerprint is. A
      // fingerprint that cannot be read only leaves the baseline alone.
      const fingerprintRead =
        seen !== undefined ? Promise.resolve(seen) : backendApi.repoFingerprint(path).catch(() => null);
      const graphRead = backendApi.commitGraph(path, limit);
      const statusRead =
        seen !== undefined ? backendApi.status(path) : fingerprintRead.then(() => backendApi.status(path));
      const [fingerprint, nextGraph, nextFiles, nextBranches, nextStashes] = await Promise.all([
        fingerprintRead,
        graphRead,
        statusRead,
        backendApi.listBranches(path),
        backendApi.listStashes(path),
      ]);
      if (repoPathRef.current !== path) {
        foreignGraphs.current.add(nextGraph);
        return nextGraph;
      }
      if (number <= overtaken.current) return nextGraph;
      overtaken.current = number - 1;
      if (fingerprint !== null) baselineRef.current = { path, fingerprint };
      setGraph(nextGraph);
      setFiles(nextFiles);
      setBranches(nextBranches);
      setStashes(nextStashes);
      // No branch is current while HEAD is detached (as opening such a repository says, "HEAD"); in a repository
      // without any commit yet the unborn branch keeps the name it was opened with.
      const current = nextBranches.find((branch) => branch.isCurrent);
      const currentName = current?.name ?? (nextGraph.commits.length > 0 ? DETACHED_HEAD : null);
      if (currentName !== null) {
        setRepo((open) =>
          open !== null && open.path === path && open.currentBranch !== currentName
            ? { ...open, currentBranch: currentName }
            : open,
        );
      }
      return nextGraph;
    },
    [graphLimit, repoPathRef, setRepo],
  );

  const refreshRef = useRef(refresh);
  useEffect(() => {
    refreshRef.current = refresh;
  });

  const loadMoreHistory = useCallback(async () => {
    const path = repo?.path;
    if (path === undefined || loadingMoreRef.current || !graph.hasMore) return;
    loadingMoreRef.current = true;
    setLoadingMore(true);
    const limit = graphLimit + HISTORY_PAGE_SIZE;
    // Refreshes started before this page was asked for hold an older, shorter graph: they must not replace it.
    const startedBefore = started.current;
    try {
      const next = await backendApi.commitGraph(path, limit);
      if (repoPathRef.current === path) {
        overtaken.current = Math.max(overtaken.current, startedBefore);
        setGraph(next);
        setGraphLimit(limit);
      }
    } catch {
      // Not reported: the graph and its limit stay as they were.
    } finally {
      loadingMoreRef.current = false;
      setLoadingMore(false);
    }
  }, [repo, graph.hasMore, graphLimit, repoPathRef]);

  const pulseHead = useCallback((answered: CommitGraph) => {
    if (foreignGraphs.current.has(answered)) return;
    const head = answered.commits.find(isHeadCommit);
    if (!head) return;
    setPulseHash(head.hash);
    if (pulseTimer.current !== null) clearTimeout(pulseTimer.current);
    pulseTimer.current = setTimeout(() => {
      pulseTimer.current = null;
      setPulseHash((current) => (current === head.hash ? null : current));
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
      const next = await backendApi.status(path);
      if (repoPathRef.current === path) setFiles(next);
    },
    [repoPathRef],
  );

  return {
    graph,
    graphLimit,
    setGraphLimit,
    loadingMore,
    files,
    setFiles,
    branches,
    stashes,
    pulseHash,
    refresh,
    refreshRef,
    baselineRef,
    loadMoreHistory,
    pulseHead,
    reloadStatus,
  };
}
