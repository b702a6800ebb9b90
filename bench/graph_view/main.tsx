// The graph view benchmark page: draws a generated history of 3,000 commits the way the frame does, paging up
// from 30, then hovers rows and scrolls while it watches the frames. Two histories:
//   narrow: merged feature branches on six lanes;
//   wide:   300 feature branches near the tip, each forking from an older commit of main, so about 300 lanes
//           are alive at once (the shape of bench/make_repo.py's repository), laid out the way the engine
//           lays out lanes.
// window.runGraphBench(name) resolves with the figures; bench/graph_view.mjs runs it in the real window.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import "../../ui/styles.css";
import type { CommitGraph, GraphCommit, GraphEdge } from "../../ui/commands/records";
import { CommitGraphView } from "../../ui/views/graph/CommitGraphView";

const TOTAL = 3000;
const hash = (n: number) => n.toString(16).padStart(40, "0");

/** Blocks of 17 commits: a merge on lane 0, then a feature branch (lanes 1 to 5) beside eight main commits. */
function narrowHistory(total: number): GraphCommit[] {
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

/** A small steady generator, so every run draws the same history. */
function random(seed: number) {
  let state = seed >>> 0;
  return (below: number) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state % below;
  };
}

type Entry = Omit<GraphCommit, "lane" | "row">;

/**
 * Main with short topic lines merged back every few commits, and 300 branches whose commits are the newest of
 * all: in git's topological order they come first, each line on a lane of its own until the old commit of
 * main it forked from.
 */
function wideEntries(total: number): Entry[] {
  const rand = random(7);
  let counter = 1;
  const entry = (parents: string[], message: string, onRemote: boolean): Entry => ({
    hash: hash(counter++),
    parents,
    author: `Dev ${String.fromCharCode(65 + rand(20))}`,
    date: "",
    message,
    refs: [],
    onRemote,
  });

  // Main, newest first: a merge, the main work since the fork, then the topic line, then the fork point.
  const mainHistory: Entry[] = [];
  const mainCommits: Entry[] = [];
  let next: Entry | null = null; // the newest commit of main not yet given a parent
  const link = (e: Entry) => {
    if (next) next.parents.unshift(e.hash);
    next = e;
  };
  while (mainHistory.length < total * 3) {
    const merge = entry([], `Merge topic ${mainHistory.length}`, true);
    link(merge);
    mainHistory.push(merge);
    mainCommits.push(merge);
    const work = rand(5);
    for (let i = 0; i < work; i++) {
      const e = entry([], `main work ${mainHistory.length} with a longer subject line`, true);
      link(e);
      mainHistory.push(e);
      mainCommits.push(e);
    }
    const topic = Array.from({ length: 1 + rand(8) }, (_, i) => entry([], `topic work ${i}`, true));
    merge.parents.push(topic[0]!.hash);
    topic.forEach((e, i) => {
      if (i > 0) topic[i - 1]!.parents.push(e.hash);
      mainHistory.push(e);
    });
    // The fork point is main's next commit: the topic's last commit and main's newest both lead to it.
    const fork = entry([], `main work ${mainHistory.length} before a topic`, true);
    topic.at(-1)!.parents.push(fork.hash);
    link(fork);
    mainHistory.push(fork);
    mainCommits.push(fork);
  }

  // The branches, newest first: each one's line (remote-tracking and local commits) runs down to its base.
  const lines: Entry[] = [];
  for (let b = 299; b >= 0; b--) {
    const name = `feature/b${String(b).padStart(3, "0")}`;
    const base = mainCommits[rand(Math.min(3000, mainCommits.length))]!;
    const kind = b % 4; // ahead, behind, both, level
    const local = kind === 0 || kind === 2 ? 1 + rand(5) : 0;
    const remote = kind === 1 || kind === 2 ? 1 + rand(3) : 0;
    const line = (count: number, ref: string, pushed: boolean) => {
      const commits = Array.from({ length: count }, (_, i) => entry([], `${name} work ${count - 1 - i}`, pushed));
      commits.forEach((e, i) => e.parents.push(commits[i + 1]?.hash ?? base.hash));
      if (commits[0]) commits[0].refs = [ref];
      lines.push(...commits);
      return commits.length > 0;
    };
    const hasLocal = line(local, name, false);
    const hasRemote = line(remote, `origin/${name}`, true);
    if (!hasLocal) base.refs = [...base.refs, name];
    if (!hasRemote) base.refs = [...base.refs, `origin/${name}`];
  }
  mainHistory[0]!.refs = ["HEAD -> main", ...mainHistory[0]!.refs];
  mainHistory[2]!.refs = ["origin/main", ...mainHistory[2]!.refs];
  mainHistory[0]!.onRemote = false;
  mainHistory[1]!.onRemote = false;
  return [...lines, ...mainHistory].slice(0, total);
}

/**
 * Lanes as the engine gives them: a commit takes the lowest slot that expects it (freeing the others that do),
 * else the lowest empty slot; its slot then expects its first parent, and each further parent not yet expected
 * takes the lowest empty slot.
 */
function placeLanes(entries: Entry[]): GraphCommit[] {
  const slots: (string | null)[] = [];
  const free = () => {
    const empty = slots.indexOf(null);
    if (empty >= 0) return empty;
    slots.push(null);
    return slots.length - 1;
  };
  return entries.map((e, row) => {
    let lane = -1;
    slots.forEach((expected, slot) => {
      if (expected !== e.hash) return;
      if (lane < 0) lane = slot;
      else slots[slot] = null;
    });
    if (lane < 0) lane = free();
    slots[lane] = e.parents[0] ?? null;
    for (const parent of e.parents.slice(1)) {
      if (!slots.includes(parent)) slots[free()] = parent;
    }
    return { ...e, date: `${row} hours ago`, lane, row };
  });
}

const histories = {
  narrow: narrowHistory(TOTAL),
  wide: placeLanes(wideEntries(TOTAL)),
};
type HistoryName = keyof typeof histories;

/** The window of the first `limit` commits, as new objects each time, the way every answer arrives. */
function windowOf(full: GraphCommit[], limit: number): CommitGraph {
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

let show: (name: HistoryName, limit: number) => void = () => {};

function Page() {
  const [graph, setGraph] = useState<CommitGraph | null>(null);
  show = (name, limit) => setGraph(windowOf(histories[name], limit));
  return (
    <div id="scroller" style={{ height: "100vh", overflow: "auto" }}>
      <div style={{ padding: 20 }}>
        {graph && <CommitGraphView graph={graph} hasMore={graph.hasMore} onCommitAction={() => {}} />}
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

async function runGraphBench(name: HistoryName = "narrow") {
  const full = histories[name];
  const figures: Record<string, unknown> = {
    history: name,
    lanes: full.reduce((m, c) => Math.max(m, c.lane + 1), 0),
  };
  const pages: number[] = [];
  for (let limit = 30; limit <= TOTAL; limit += 30) {
    const start = performance.now();
    show(name, limit);
    pages.push((await twoFrames()) - start);
  }
  figures.pageTo3000Ms = Math.round(pages.at(-1)!);
  figures.slowestPageMs = Math.round(Math.max(...pages));
  await pause(1000);

  const scroller = document.getElementById("scroller")!;
  // Rows are found by their commit, so the walk does not depend on which rows the view keeps in the document.
  const hoverRows = async () => {
    const done = watchFrames();
    const first = Math.max(0, Math.floor(scroller.scrollTop / 60) - 2);
    for (let i = 0; i < 40; i++) {
      const row = document.querySelector<HTMLElement>(`[data-row-hash="${full[first + (i % 12)]!.hash}"]`);
      if (!row) throw new Error(`row ${first + (i % 12)} is not drawn`);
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
  figures.rowsInDocument = document.querySelectorAll("[data-row-hash]").length;
  figures.edgesInDocument = document.querySelectorAll("[data-edge]").length;
  return figures;
}

createRoot(document.getElementById("root")!).render(<Page />);
(window as unknown as { runGraphBench: typeof runGraphBench }).runGraphBench = runGraphBench;
