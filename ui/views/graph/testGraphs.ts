// Small graphs for the graph view's tests.
import type { CommitGraph, GraphCommit, GraphEdge } from "../../commands/records";

export function commit(hash: string, row: number, parents: string[], more: Partial<GraphCommit> = {}): GraphCommit {
  return {
    hash,
    parents,
    author: "Ada Lovelace",
    date: "2 hours ago",
    message: `subject of ${hash}`,
    refs: [],
    lane: 0,
    row,
    onRemote: true,
    ...more,
  };
}

/** Edges from each commit to each of its loaded parents, with the lanes and rows the commits stand on. */
export function edgesOf(commits: GraphCommit[]): GraphEdge[] {
  const byHash = new Map(commits.map((c) => [c.hash, c]));
  const edges: GraphEdge[] = [];
  for (const child of commits) {
    for (const hash of child.parents) {
      const parent = byHash.get(hash);
      if (!parent) continue;
      edges.push({
        from: child.hash,
        to: parent.hash,
        fromLane: child.lane,
        fromRow: child.row,
        toLane: parent.lane,
        toRow: parent.row,
      });
    }
  }
  return edges;
}

export function graphOf(commits: GraphCommit[], more: Partial<CommitGraph> = {}): CommitGraph {
  const laneCount = commits.reduce((max, c) => Math.max(max, c.lane + 1), 0);
  return { laneCount, hasMore: false, commits, edges: edgesOf(commits), ...more };
}

/**
 * A history with a branch and a merge:
 *
 *   row 0  D        wip (a descendant of HEAD, not pushed)
 *   row 1  M        HEAD -> main, merge of C and F
 *   row 2  | F      feature (lane 1)
 *   row 3  | | U    other (lane 2), forked from B, not in HEAD
 *   row 4  C |      (lane 0)
 *   row 5  B        where all three forked
 *   row 6  A        root
 */
export function branchAndMerge(): CommitGraph {
  return graphOf([
    commit("d".repeat(40), 0, ["m".repeat(40)], { refs: ["wip"], onRemote: false }),
    commit("m".repeat(40), 1, ["c".repeat(40), "f".repeat(40)], { refs: ["HEAD -> main"], onRemote: false }),
    commit("f".repeat(40), 2, ["b".repeat(40)], { refs: ["feature"], lane: 1 }),
    commit("u".repeat(40), 3, ["b".repeat(40)], { refs: ["other"], lane: 2 }),
    commit("c".repeat(40), 4, ["b".repeat(40)]),
    commit("b".repeat(40), 5, ["a".repeat(40)]),
    commit("a".repeat(40), 6, []),
  ]);
}

export const D = "d".repeat(40);
export const M = "m".repeat(40);
export const F = "f".repeat(40);
export const U = "u".repeat(40);
export const C = "c".repeat(40);
export const B = "b".repeat(40);
export const A = "a".repeat(40);

/** A straight history of `count` commits, HEAD on the newest. */
export function straight(count: number, more: Partial<CommitGraph> = {}): CommitGraph {
  const hashes = Array.from({ length: count }, (_, i) => `${String(i).padStart(4, "0")}${"e".repeat(36)}`);
  return graphOf(
    hashes.map((hash, row) =>
      commit(hash, row, row + 1 < count ? [hashes[row + 1]!] : [], { refs: row === 0 ? ["HEAD -> main"] : [] }),
    ),
    more,
  );
}

/** A commit of a history the engine lays out: newest first, every child before its parents. */
export interface HistoryEntry {
  hash: string;
  parents: string[];
  refs?: string[];
}

/**
 * The answer the engine gives for the first `limit` commits of `history`: lanes by its slot rule (a commit takes
 * the lowest slot that expects it, else the lowest free one; its slot then expects its first parent, and a further
 * parent no slot expects takes the lowest free slot), edges to the parents in the window, and a commit on the
 * remote when one of `remoteTips` in the window reaches it (every commit, without remote tips).
 */
export function answerOf(history: readonly HistoryEntry[], limit: number, remoteTips: readonly string[] = []) {
  const window = history.slice(0, limit);
  const slots: (string | null)[] = [];
  const lowestFree = () => {
    const free = slots.indexOf(null);
    if (free >= 0) return free;
    slots.push(null);
    return slots.length - 1;
  };
  const commits = window.map((entry, row) => {
    const meeting = slots.flatMap((hash, slot) => (hash === entry.hash ? [slot] : []));
    const lane = meeting.length > 0 ? meeting[0]! : lowestFree();
    for (const slot of meeting) slots[slot] = null;
    slots[lane] = entry.parents[0] ?? null;
    for (const parent of entry.parents.slice(1)) if (!slots.includes(parent)) slots[lowestFree()] = parent;
    return commit(entry.hash, row, [...entry.parents], {
      lane,
      refs: [...(entry.refs ?? [])],
      message: `subject of ${entry.hash.slice(0, 6)}`,
    });
  });
  if (remoteTips.length > 0) {
    const byHash = new Map(commits.map((c) => [c.hash, c]));
    const seen = new Set<string>();
    const stack = [...remoteTips];
    while (stack.length > 0) {
      const hash = stack.pop()!;
      if (seen.has(hash)) continue;
      seen.add(hash);
      stack.push(...(byHash.get(hash)?.parents ?? []));
    }
    for (const c of commits) c.onRemote = seen.has(c.hash);
  }
  return graphOf(commits, { hasMore: history.length > limit });
}

/**
 * A history of `count` commits on main, newest first, where every fifth main commit merges a topic of three
 * commits that forked five main commits further down: lines run across many rows and past a window's end.
 * `name` tells the hashes of two such histories apart.
 */
export function topicHistory(count: number, name = "h"): HistoryEntry[] {
  const main = Array.from({ length: count }, (_, i) => `${name}m${String(i).padStart(4, "0")}`.padEnd(40, "0"));
  const entries: HistoryEntry[] = [];
  main.forEach((hash, i) => {
    const below = main[i + 1];
    const fork = main[Math.min(i + 5, count - 1)]!;
    const merges = i % 5 === 0 && i + 5 < count;
    const topic = Array.from({ length: 3 }, (_, t) => `${name}t${String(i).padStart(4, "0")}${t}`.padEnd(40, "0"));
    entries.push({
      hash,
      parents: [...(below ? [below] : []), ...(merges ? [topic[0]!] : [])],
      refs: i === 0 ? ["HEAD -> main"] : [],
    });
    if (merges) topic.forEach((t, k) => entries.push({ hash: t, parents: [topic[k + 1] ?? fork] }));
  });
  return entries;
}

/**
 * Sequences of answers as the view may be given them: pages of history, and answers that look like pages but are
 * not (rows above changed outside: a push, a branch moved or deleted, a fetch or a commit that lands among them),
 * answers repeated, out of order, or of another repository.
 */
export function answerSequences(): [string, CommitGraph[]][] {
  const history = topicHistory(60);
  const other = topicHistory(40, "o");
  const tipAt = (row: number) => history[row]!.hash;
  const withEntry = (at: number, entry: HistoryEntry) => [...history.slice(0, at), entry, ...history.slice(at)];
  const movedRef = (row: number) =>
    history.map((e, i) => (i === row ? { ...e, refs: [...(e.refs ?? []), "topic"] } : e));
  const onTop: HistoryEntry = { hash: "n".repeat(40), parents: [tipAt(0)], refs: ["HEAD -> main"] };
  const onTopHistory = [onTop, ...history.map((e, i) => (i === 0 ? { ...e, refs: [] } : e))];
  const wip: HistoryEntry = { hash: "w".repeat(40), parents: [tipAt(3)], refs: ["wip"] };
  const fetched: HistoryEntry = { hash: "q".repeat(40), parents: [tipAt(20)], refs: ["origin/feature"] };
  return [
    ["pages of 30 to a last page smaller than asked", [30, 60, 90, 120].map((n) => answerOf(history, n))],
    ["the same page answered twice", [answerOf(history, 30), answerOf(history, 60), answerOf(history, 60)]],
    ["a window of exactly one page", [answerOf(history.slice(0, 30), 30), answerOf(history.slice(0, 30), 30)]],
    [
      "a push made outside, then a page",
      [answerOf(history, 30, [tipAt(40)]), answerOf(history, 30, [tipAt(0)]), answerOf(history, 60, [tipAt(0)])],
    ],
    [
      "a push made outside together with a page",
      [answerOf(history, 30, [tipAt(40)]), answerOf(history, 60, [tipAt(0)])],
    ],
    ["a branch moved outside between pages", [answerOf(movedRef(4), 30), answerOf(movedRef(9), 60)]],
    ["a branch deleted outside between pages", [answerOf([wip, ...history], 30), answerOf(history, 60)]],
    ["a fetch landing in the loaded rows", [answerOf(history, 30), answerOf(withEntry(15, fetched), 60)]],
    ["a commit made outside on top while paging", [answerOf(history, 30), answerOf(onTopHistory, 60)]],
    [
      "a refresh of the smaller window after a page, and the page again",
      [answerOf(history, 30), answerOf(history, 60), answerOf(history, 30), answerOf(history, 60)],
    ],
    [
      "another repository while a page is in flight, and that page after it",
      [answerOf(history, 30), answerOf(other, 30), answerOf(history, 60), answerOf(other, 60)],
    ],
  ];
}
