// What changed between two graph answers, for the animations that need to know the previous one: rows and
// edges that left (drawn a moment longer while they fade), and ref chips that moved to another commit (they
// glide in from where they were). Worked out once per answer, in one place, not per row.
import { useEffect, useState } from "react";
import type { CommitGraph, GraphCommit } from "../../commands/records";
import { GRAPH_ROW_HEIGHT, type EdgeModel, type GraphIndex } from "./graphModel";

/** How long a row or an edge that left stays drawn while it fades out. */
export const LEAVING_MS = 400;
/**
 * Beyond this many leaving rows (a different history altogether) nothing fades: the new graph is drawn at
 * once instead of thousands of ghosts.
 */
const LEAVING_LIMIT = 100;

export interface RowMove {
  /** From the old row to the new one, in pixels. */
  dy: number;
  /** Counts answers, so a second move restarts the animation. */
  generation: number;
}

export interface GraphTransitions {
  /** Commits that are new in this answer; null when every commit is (the first answer drawn). */
  arriving: ReadonlySet<string> | null;
  leavingRows: GraphCommit[];
  leavingEdges: EdgeModel[];
  /** Commit hash to the chips that arrived on it from another commit, each with its vertical offset. */
  chipShifts: Map<string, Map<string, number>>;
  /** Commits that stand on another row than in the previous answer. */
  rowMoves: Map<string, RowMove>;
  generation: number;
}

interface Seen {
  graph: CommitGraph;
  index: GraphIndex;
  transitions: GraphTransitions;
}

const noTransitions: GraphTransitions = {
  arriving: null,
  leavingRows: [],
  leavingEdges: [],
  chipShifts: new Map(),
  rowMoves: new Map(),
  generation: 0,
};

/**
 * A page of history: the rows of the answer before stand as they were, with `graph`'s rows from `from` on added
 * under them. Nothing left, moved or glided; only the new rows arrive.
 */
function appended(before: Seen, graph: CommitGraph, from: number): GraphTransitions {
  const arriving = new Set<string>();
  for (let row = from; row < graph.commits.length; row++) {
    const hash = graph.commits[row]!.hash;
    if (!before.index.byHash.has(hash)) arriving.add(hash);
  }
  return {
    arriving,
    leavingRows: [],
    leavingEdges: [],
    chipShifts: new Map(),
    rowMoves: new Map(),
    generation: before.transitions.generation + 1,
  };
}

function compare(before: Seen, index: GraphIndex): GraphTransitions {
  let leavingRows = before.graph.commits.filter((commit) => !index.byHash.has(commit.hash));
  const keys = new Set(index.edges.map((edge) => edge.key));
  let leavingEdges = before.index.edges.filter((edge) => !keys.has(edge.key));
  if (leavingRows.length > LEAVING_LIMIT || leavingEdges.length > LEAVING_LIMIT) {
    leavingRows = [];
    leavingEdges = [];
  }

  const chipShifts = new Map<string, Map<string, number>>();
  for (const [ref, hash] of index.refCommits) {
    const oldHash = before.index.refCommits.get(ref);
    if (oldHash === undefined || oldHash === hash) continue;
    const from = index.byHash.get(oldHash) ?? before.index.byHash.get(oldHash);
    const to = index.byHash.get(hash);
    if (!from || !to || from.row === to.row) continue;
    const shifts = chipShifts.get(hash) ?? new Map<string, number>();
    shifts.set(ref, (from.row - to.row) * GRAPH_ROW_HEIGHT);
    chipShifts.set(hash, shifts);
  }
  const arriving = new Set<string>();
  for (const hash of index.byHash.keys()) if (!before.index.byHash.has(hash)) arriving.add(hash);
  const generation = before.transitions.generation + 1;
  const rowMoves = new Map<string, RowMove>();
  for (const commit of before.graph.commits) {
    const now = index.byHash.get(commit.hash);
    if (now && now.row !== commit.row)
      rowMoves.set(commit.hash, { dy: (commit.row - now.row) * GRAPH_ROW_HEIGHT, generation });
  }
  return { arriving, leavingRows, leavingEdges, chipShifts, rowMoves, generation };
}

/** `appendedTo`: the answer only adds rows under the previous answer's, which had that many (see `indexGraphAfter`). */
export function useGraphTransitions(
  graph: CommitGraph,
  index: GraphIndex,
  appendedTo: number | null = null,
): GraphTransitions {
  const [seen, setSeen] = useState<Seen>(() => ({ graph, index, transitions: noTransitions }));
  let current = seen;
  if (seen.index !== index) {
    // A new answer: compare it with the one drawn before (state adjusted while rendering, so the first frame of
    // the new graph already has its leaving rows).
    const pageOf = appendedTo !== null && seen.graph.commits.length === appendedTo;
    current = { graph, index, transitions: pageOf ? appended(seen, graph, appendedTo) : compare(seen, index) };
    setSeen(current);
  }

  const { leavingRows, leavingEdges } = current.transitions;
  useEffect(() => {
    if (leavingRows.length === 0 && leavingEdges.length === 0) return;
    const timer = setTimeout(() => {
      setSeen((now) =>
        now.transitions.leavingRows === leavingRows && now.transitions.leavingEdges === leavingEdges
          ? { ...now, transitions: { ...now.transitions, leavingRows: [], leavingEdges: [] } }
          : now,
      );
    }, LEAVING_MS);
    return () => clearTimeout(timer);
  }, [leavingRows, leavingEdges]);

  return current.transitions;
}
