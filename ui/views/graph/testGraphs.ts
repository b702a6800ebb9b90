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
