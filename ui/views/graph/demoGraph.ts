// The guided tour's sample history: it stands in for the graph of a repository without commits, so the tour's
// first step has something to point at. Five commits on one lane, the two newest not pushed yet.
import type { CommitGraph, GraphCommit, GraphEdge } from "../../commands/records";

const samples: ReadonlyArray<{
  hash: string;
  date: string;
  message: string;
  refs: string[];
  onRemote: boolean;
}> = [
  { hash: "f4a9c21", date: "2h ago", message: "add login validation", refs: ["HEAD -> main"], onRemote: false },
  { hash: "8e21bd4", date: "yesterday", message: "fix navbar spacing", refs: [], onRemote: false },
  { hash: "3c9a012", date: "2 days ago", message: "update dependencies", refs: ["origin/main"], onRemote: true },
  { hash: "b71e5f0", date: "3 days ago", message: "add dark mode toggle", refs: [], onRemote: true },
  { hash: "1a2b3c4", date: "a week ago", message: "initial commit", refs: [], onRemote: true },
];

const commits: GraphCommit[] = samples.map((sample, row) => {
  const parent = samples[row + 1];
  return {
    hash: sample.hash,
    parents: parent ? [parent.hash] : [],
    author: "you",
    date: sample.date,
    message: sample.message,
    refs: sample.refs,
    lane: 0,
    row,
    onRemote: sample.onRemote,
  };
});

const edges: GraphEdge[] = commits.slice(0, -1).map((commit, row) => ({
  from: commit.hash,
  to: commit.parents[0]!,
  fromLane: 0,
  fromRow: row,
  toLane: 0,
  toRow: row + 1,
}));

export const demoGraph: CommitGraph = { laneCount: 1, hasMore: false, commits, edges };
