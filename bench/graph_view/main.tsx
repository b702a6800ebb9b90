// The graph view benchmark page: draws a generated history of 3,000 commits (merged feature branches on six
// lanes) the way the frame does, paging up from 30, then hovers rows and scrolls while it watches the frames.
// window.runGraphBench resolves with the figures; bench/graph_view.mjs runs it in the real window.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import "../../ui/styles.css";
import type { CommitGraph, GraphCommit, GraphEdge } from "../../ui/commands/records";
import { CommitGraphView } from "../../ui/views/graph/CommitGraphView";

const hash = (n: number) => n.toString(16).padStart(40, "0");

/** Blocks of 17 commits: a merge on lane 0, then a feature branch (lanes 1 to 5) beside eight main commits. */
function history(total: number): GraphCommit[] {
  const out: GraphCommit[] = [];
  let counter = 1;
  const blocks = Array.from({ length: Math.ceil(total / 17) + 1 }, (_, b) => ({
    merge: hash(counter++),
    side: Array.from({ length: 8 }, () => hash(counter++)),
    main: Array.from({ length: 8 }, () => hash(counter++)),
    lane: (b % 5) + 1,
  }));
  const add = (h: string, lane: number, parents: string[], message: string) =>
    out.push({
      hash: h,
      parents,
      author: `Author ${out.length % 7}`,
      date: `${out.length} hours ago`,
      message,
      refs: [],
      lane,
      row: out.length,
      onRemote: out.length >= 5,
    });
  for (let b = 0; b + 1 < blocks.length; b++) {
    const block = blocks[b]!;
    const next = blocks[b + 1]!.merge;
    add(block.merge, 0, [block.main[0]!, block.side[0]!], `Merge branch 'feature-${b}'`);
    for (let j = 0; j < 8; j++) {
      add(block.side[j]!, block.lane, [block.side[j + 1] ?? next], `feature ${b}: step ${j} of the change`);
      add(block.main[j]!, 0, [block.main[j + 1] ?? next], `main work item ${b}.${j} with a longer subject line`);
    }
  }
  out[0]!.refs = ["HEAD -> main"];
  out[5]!.refs = ["origin/main", "origin/HEAD"];
  for (let i = 40; i < out.length; i += 50) out[i]!.refs = [`tag: v${i}`];
  return out.slice(0, total);
}

const full = history(3000);

/** The window of the first `limit` commits, as new objects each time, the way every answer arrives. */
function windowOf(limit: number): CommitGraph {
  const commits = full.slice(0, limit).map((c) => ({ ...c, parents: [...c.parents], refs: [...c.refs] }));
  const byHash = new Map(commits.map((c) => [c.hash, c]));
  const edges: GraphEdge[] = [];
  for (const c of commits) {
    for (const p of c.parents) {
      const parent = byHash.get(p);
      if (parent) edges.push({ from: c.hash, to: p, fromLane: c.lane, fromRow: c.row, toLane: parent.lane, toRow: parent.row });
    }
  }
  return { laneCount: commits.reduce((m, c) => Math.max(m, c.lane + 1), 0), hasMore: limit < full.length, commits, edges };
}

let show: (limit: number) => void = () => {};

function Page() {
  const [graph, setGraph] = useState(() => windowOf(30));
  show = (limit) => setGraph(windowOf(limit));
  return (
    <div id="scroller" style={{ height: "100vh", overflow: "auto" }}>
      <div style={{ padding: 20 }}>
        <CommitGraphView graph={graph} hasMore={graph.hasMore} onCommitAction={() => {}} />
      </div>
    </div>
  );
}

const twoFrames = () =>
  new Promise<number>((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(performance.now()))));
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Frame lengths from now until the returned function is called. */
function watchFrames() {
  const lengths: number[] = [];
  let last = performance.now();
  let on = true;
  const tick = (t: number) => {
    lengths.push(t - last);
    last = t;
    if (on) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  return () => {
    on = false;
    const sorted = [...lengths].sort((a, b) => a - b);
    return {
      frames: lengths.length,
      longestMs: Math.round(sorted.at(-1) ?? 0),
      p95Ms: Math.round(sorted[Math.floor(sorted.length * 0.95)] ?? 0),
      over50ms: lengths.filter((l) => l > 50).length,
    };
  };
}

async function runGraphBench() {
  const figures: Record<string, unknown> = {};
  const pages: number[] = [];
  for (let limit = 30; limit <= 3000; limit += 30) {
    const start = performance.now();
    show(limit);
    pages.push((await twoFrames()) - start);
  }
  figures.pageTo3000Ms = Math.round(pages.at(-1)!);
  figures.slowestPageMs = Math.round(Math.max(...pages));
  await pause(1000);

  const scroller = document.getElementById("scroller")!;
  const hoverRows = async () => {
    const done = watchFrames();
    const rows = [...document.querySelectorAll<HTMLElement>("[data-row-hash]")];
    const first = Math.max(0, Math.floor(scroller.scrollTop / 60) - 2);
    for (let i = 0; i < 40; i++) {
      const row = rows[first + (i % 12)]!;
      (row.querySelector("span[title]") ?? row).dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
      await pause(30);
    }
    await twoFrames();
    return done();
  };
  figures.hoverAtTop = await hoverRows();
  const scrolling = watchFrames();
  for (let i = 0; i < 100; i++) {
    scroller.scrollTop += 200;
    await new Promise((r) => requestAnimationFrame(r));
  }
  figures.scrollWhileTracing = scrolling();
  scroller.scrollTop = 90_000;
  await twoFrames();
  figures.hoverInTheMiddle = await hoverRows();
  return figures;
}

createRoot(document.getElementById("root")!).render(<Page />);
(window as unknown as { runGraphBench: typeof runGraphBench }).runGraphBench = runGraphBench;
