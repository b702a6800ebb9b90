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

/**
 * A history laid out as the engine lays one out, newest first: ten branch lines of three commits on lanes 1-10,
 * each forking from a main commit pages further down; a topic line on lane 11; then main on lane 0, HEAD on its
 * newest commit (row 40, past the first page, the only commit not pushed yet), merging a short side line on
 * lane 12 every 20 commits, with tags, and a label ("release") that an earlier row carries too.
 */
export function pagedHistory(): GraphCommit[] {
  type Entry = Omit<GraphCommit, "row" | "author" | "date" | "message">;
  const hash = (name: string) => `${name}-`.padEnd(40, "0");
  const entries: Entry[] = [];
  const add = (name: string, lane: number, parents: string[], refs: string[] = [], onRemote = true) =>
    entries.push({ hash: hash(name), lane, parents: parents.map(hash), refs, onRemote });
  for (let i = 0; i < 10; i++)
    for (let j = 0; j < 3; j++)
      add(`b${i}x${j}`, i + 1, [j < 2 ? `b${i}x${j + 1}` : `m${10 + 7 * i}`], j === 0 ? [`feature/${i}`] : []);
  entries[6]!.refs.push("release");
  for (let j = 0; j < 10; j++) add(`t${j}`, 11, [j < 9 ? `t${j + 1}` : "m5"], j === 0 ? ["origin/topic"] : []);
  for (let k = 0; k < 120; k++) {
    const refs = k === 0 ? ["HEAD -> main"] : k === 2 ? ["origin/main"] : k === 60 ? ["release"] : [];
    if (k % 25 === 0 && k > 0) refs.push(`tag: v${k}`);
    const side = k % 20 === 10;
    add(`m${k}`, 0, k < 119 ? (side ? [`m${k + 1}`, `s${k}x0`] : [`m${k + 1}`]) : [], refs, k >= 1);
    if (side) for (let j = 0; j < 3; j++) add(`s${k}x${j}`, 12, [j < 2 ? `s${k}x${j + 1}` : `m${k + 6}`]);
  }
  return entries.map((entry, row) => ({
    ...entry,
    row,
    author: `Dev ${row % 3}`,
    date: "2 days ago",
    message: `change ${row}`,
  }));
}

/** The answer for a window of the first `limit` commits, as new objects, the way each answer arrives. */
export function windowOf(commits: readonly GraphCommit[], limit: number): CommitGraph {
  return graphOf(
    commits.slice(0, limit).map((c) => ({ ...c, parents: [...c.parents], refs: [...c.refs] })),
    { hasMore: limit < commits.length },
  );
}
