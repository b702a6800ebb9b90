// The commit graph's geometry and the structures derived from one graph answer: lookups, ancestry walks, the
// legend and the context of a reset or revert. Everything here is pure; the view computes each structure once
// per graph (or per focus) and hands plain values to its rows.
import type { CommitGraph, GraphCommit, GraphEdge } from "../../commands/records";
import { isHeadCommit } from "../shared/commits";
import { AFFECTED_PREVIEW_LIMIT, type CommitActionContext } from "./commitAction";

export const GRAPH_ROW_HEIGHT = 60;
export const GRAPH_LANE_WIDTH = 32;
export const GRAPH_LANE_OFFSET = 24;
export const GRAPH_TOP_PADDING = 30;
export const GRAPH_NODE_RADIUS = 7.5;
export const GRAPH_MERGE_NODE_SIZE = 15;
export const GRAPH_ROW_REF_LIMIT = 3;
export const GRAPH_LEGEND_REF_LIMIT = 6;
/** Space between the lane area and the text column. */
const GRAPH_TEXT_GAP = 20;
/** Space after the text column, before the canvas's right edge. */
const GRAPH_TEXT_END = 8;
/** The text column's width when the window leaves room for it: what a subject, a hash, an author and a date need. */
export const GRAPH_TEXT_MIN_WIDTH = 392;
/** The lane area always shows at least this many lanes, however narrow the window. */
const GRAPH_MIN_SHOWN_LANES = 3;
/** The lane area takes at most this share of the canvas's width once it has to be capped. */
const GRAPH_LANE_SHARE = 0.45;
const GRAPH_MIN_HEIGHT = 120;

export const LANE_COLORS = [
  "var(--lane-1)",
  "var(--lane-2)",
  "var(--lane-3)",
  "var(--lane-4)",
  "var(--lane-5)",
  "var(--lane-6)",
  "var(--lane-7)",
  "var(--lane-8)",
] as const;

export function laneColor(lane: number): string {
  return LANE_COLORS[((lane % LANE_COLORS.length) + LANE_COLORS.length) % LANE_COLORS.length]!;
}

/** x of a lane's centre. */
export function laneX(lane: number): number {
  return GRAPH_LANE_OFFSET + lane * GRAPH_LANE_WIDTH;
}

/** y of a row's centre. */
export function rowY(row: number): number {
  return GRAPH_TOP_PADDING + row * GRAPH_ROW_HEIGHT;
}

export interface GraphGeometry {
  /** The canvas: as wide as the view, so rows never scroll sideways. */
  width: number;
  height: number;
  /** The lane area's width on screen; lanes past it are reached by scrolling the lane area alone. */
  laneAreaWidth: number;
  /** The width all the lanes would take, at least `laneAreaWidth`. */
  lanesWidth: number;
  /** Left edge of every row's text column. */
  textX: number;
  textWidth: number;
}

/** The width the lanes 0 to `laneCount` − 1 take with their bands, from the canvas's left edge. */
function widthOfLanes(laneCount: number): number {
  return GRAPH_LANE_OFFSET + laneCount * GRAPH_LANE_WIDTH;
}

/**
 * The canvas of `commitCount` rows over `laneCount` lanes in a view `viewWidth` pixels wide. The lanes take the
 * width they need up to a cap, and the text column takes what is left: with a few lanes it grows with the window,
 * with many it keeps a readable width (at least the minimum where the window has room) while the lanes past the
 * cap wait behind the lane area's own scroll. Nothing is wider than the view.
 */
export function graphGeometry(laneCount: number, commitCount: number, viewWidth: number): GraphGeometry {
  const height = canvasBottom(commitCount);
  const lanesWidth = widthOfLanes(laneCount);
  const room = viewWidth - GRAPH_TEXT_GAP - GRAPH_TEXT_END;
  const cap = Math.max(
    widthOfLanes(GRAPH_MIN_SHOWN_LANES),
    Math.min(Math.floor(viewWidth * GRAPH_LANE_SHARE), room - GRAPH_TEXT_MIN_WIDTH),
  );
  const laneAreaWidth = Math.min(lanesWidth, cap);
  const textX = laneAreaWidth + GRAPH_TEXT_GAP;
  const width = Math.max(viewWidth, textX + GRAPH_TEXT_END);
  return { width, height, laneAreaWidth, lanesWidth, textX, textWidth: Math.max(0, width - GRAPH_TEXT_END - textX) };
}

/** A steady fraction in [0, 1) for a text: 32-bit FNV-1a of its UTF-16 code units, modulo 1000, over 1000. */
export function edgeJitter(text: string): number {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return (hash % 1000) / 1000;
}

/**
 * The curve of an edge from the child's node to the parent's: a quadratic within one lane, a cubic across
 * lanes, bent sideways by a small amount that is fixed for the edge so redraws never wobble.
 */
export function edgePath(edge: GraphEdge): string {
  const x1 = laneX(edge.fromLane);
  const y1 = rowY(edge.fromRow);
  const x2 = laneX(edge.toLane);
  const y2 = rowY(edge.toRow);
  const ym = (y1 + y2) / 2;
  const f = (edgeJitter(`${edge.from}->${edge.to}`) - 0.5) * 9;
  if (x1 === x2) return `M ${x1} ${y1} Q ${x1 + f} ${ym} ${x2} ${y2}`;
  return `M ${x1} ${y1} C ${x1 + f / 2} ${ym}, ${x2 - f / 2} ${ym}, ${x2} ${y2}`;
}

type Point = readonly [number, number];

/** The control points of an edge's curve, child first: three for a quadratic, four for a cubic. */
function edgeCurve(edge: GraphEdge): Point[] {
  const x1 = laneX(edge.fromLane);
  const y1 = rowY(edge.fromRow);
  const x2 = laneX(edge.toLane);
  const y2 = rowY(edge.toRow);
  const ym = (y1 + y2) / 2;
  const f = (edgeJitter(`${edge.from}->${edge.to}`) - 0.5) * 9;
  if (x1 === x2)
    return [
      [x1, y1],
      [x1 + f, ym],
      [x2, y2],
    ];
  return [
    [x1, y1],
    [x1 + f / 2, ym],
    [x2 - f / 2, ym],
    [x2, y2],
  ];
}

/** Splits a curve at `t` (de Casteljau): the control points of the part before and of the part after. */
function splitCurve(points: readonly Point[], t: number): [Point[], Point[]] {
  const before: Point[] = [points[0]!];
  const after: Point[] = [points.at(-1)!];
  let level = [...points];
  while (level.length > 1) {
    const next: Point[] = [];
    for (let i = 0; i + 1 < level.length; i++) {
      const [ax, ay] = level[i]!;
      const [bx, by] = level[i + 1]!;
      next.push([ax + (bx - ax) * t, ay + (by - ay) * t]);
    }
    before.push(next[0]!);
    after.unshift(next.at(-1)!);
    level = next;
  }
  return [before, after];
}

function pointAt(points: readonly Point[], t: number): Point {
  return splitCurve(points, t)[1][0]!;
}

/** Where the curve reaches the height `y`: its height only grows from child to parent, so a bisection finds it. */
function parameterAtHeight(points: readonly Point[], y: number): number {
  let low = 0;
  let high = 1;
  for (let i = 0; i < 40; i++) {
    const middle = (low + high) / 2;
    if (pointAt(points, middle)[1] < y) low = middle;
    else high = middle;
  }
  return (low + high) / 2;
}

function curveLength(points: readonly Point[], from: number, to: number): number {
  const steps = 48;
  let length = 0;
  let [px, py] = pointAt(points, from);
  for (let i = 1; i <= steps; i++) {
    const [x, y] = pointAt(points, from + ((to - from) * i) / steps);
    length += Math.hypot(x - px, y - py);
    px = x;
    py = y;
  }
  return length;
}

const round3 = (value: number) => Math.round(value * 1000) / 1000;

/** The period of a dotted edge's dash pattern ("1.5 7"). */
const DOTTED_PERIOD = 8.5;

export interface EdgeShape {
  /** The path text of the drawn part, child end first. */
  d: string;
  /**
   * How far along the whole edge the drawn part starts, modulo the dotted pattern's period: as the dash offset
   * of a dotted stroke it keeps the dots where they are on the whole edge.
   */
  dashOffset: number;
  /** The box of the drawn part's control points (which holds its curve): left, top, right, bottom. */
  box: readonly [number, number, number, number];
}

function boxOf(points: readonly Point[]): [number, number, number, number] {
  let [left, top] = points[0]!;
  let [right, bottom] = points[0]!;
  for (const [x, y] of points) {
    left = Math.min(left, x);
    right = Math.max(right, x);
    top = Math.min(top, y);
    bottom = Math.max(bottom, y);
  }
  return [round3(left), round3(top), round3(right), round3(bottom)];
}

/**
 * The part of an edge between the heights `top` and `bottom`: the whole edge when it lies within them, else the
 * same curve cut at those heights. An edge across thousands of rows is then stroked, dotted and blurred over
 * the rows in reach only, not over its whole length.
 */
export function edgeWithin(edge: EdgeModel, top: number, bottom: number): EdgeShape {
  const points = edge.curve;
  const startY = points[0]![1];
  const endY = points.at(-1)![1];
  if ((startY >= top && endY <= bottom) || endY <= startY) return { d: edge.d, dashOffset: 0, box: boxOf(points) };
  const t0 = startY >= top ? 0 : parameterAtHeight(points, top);
  const t1 = endY <= bottom ? 1 : parameterAtHeight(points, bottom);
  const [untilEnd] = splitCurve(points, t1);
  const part = t0 <= 0 ? untilEnd : splitCurve(untilEnd, t1 <= 0 ? 0 : t0 / t1)[1];
  const [start, ...rest] = part.map(([x, y]) => `${round3(x)} ${round3(y)}`);
  const d = `M ${start} ${part.length === 3 ? "Q" : "C"} ${rest.join(part.length === 3 ? " " : ", ")}`;
  return { d, dashOffset: t0 <= 0 ? 0 : round3(curveLength(points, 0, t0) % DOTTED_PERIOD), box: boxOf(part) };
}

export interface RefLabel {
  label: string;
  /** The ref is where HEAD is. */
  head: boolean;
}

export function refLabel(ref: string): RefLabel {
  if (ref === "HEAD") return { label: "HEAD (detached)", head: true };
  if (ref.startsWith("HEAD -> ")) return { label: ref.slice(8), head: true };
  return { label: ref, head: false };
}

export interface LegendLabel extends RefLabel {
  color: string;
}

/** Every distinct ref label of the window, coloured by the lane of the first commit (in list order) that has it. */
export function legendLabels(commits: readonly GraphCommit[]): LegendLabel[] {
  const seen = new Set<string>();
  const labels: LegendLabel[] = [];
  for (const commit of commits) {
    for (const ref of commit.refs) {
      const { label, head } = refLabel(ref);
      if (seen.has(label)) continue;
      seen.add(label);
      labels.push({ label, head, color: laneColor(commit.lane) });
    }
  }
  return labels;
}

export interface EdgeModel {
  /** Unique within the graph; keeps the edge's identity across answers. */
  key: string;
  /** How many edges of the same child and parent come before this one (a parent the child lists twice). */
  repeat: number;
  d: string;
  color: string;
  /** The child is on a remote: a solid stroke, else a dotted one. */
  solid: boolean;
  jitter: number;
  from: string;
  to: string;
  fromLane: number;
  fromRow: number;
  toLane: number;
  toRow: number;
  /** The control points of `d`. */
  curve: readonly Point[];
  /** The horizontal extent of the curve, its bend and its stroke's width included. */
  left: number;
  right: number;
  /**
   * The parent lies below the loaded rows: the line runs on down its lane to the canvas's bottom (`toRow` is then
   * the row after the last), so the history does not read as ending where the window ends.
   */
  below: boolean;
}

/** Half the widest stroke of an edge (its glow) plus the largest sideways bend. */
const EDGE_REACH_X = 10;

/** What the view derives once per graph answer. */
export interface GraphIndex {
  byHash: Map<string, GraphCommit>;
  /** Parent hash to the hashes of its loaded children, one entry per edge, in edge order. */
  children: Map<string, string[]>;
  /** The first commit in list order that HEAD points at, or null when HEAD lies outside the window. */
  headHash: string | null;
  legend: LegendLabel[];
  edges: EdgeModel[];
  /** The lines to parents below the loaded rows, in the order of their children. */
  openEdges: EdgeModel[];
  /** The lane slots after the last row, from which the next page's replay goes on. */
  lanes: LaneReplay;
  /** The lanes drawn: `laneCount`, or more when a line to a parent below the rows runs on a lane of its own. */
  laneSpan: number;
  /** For each band of `EDGE_BAND_ROWS` rows, the positions in `edges` of the edges that cross it, ascending. */
  edgeBands: number[][];
  /** Decoration text to the commit that carries it. */
  refCommits: Map<string, string>;
}

/**
 * The lookups of `graph`. With `previous`, the index of the answer drawn before, every edge that stands as it stood
 * there keeps its model: a page of history adds a few rows to thousands, and only the new edges' curves are worked
 * out (the rows and edges drawn also keep their identity, so what did not change is not drawn again).
 */
export function indexGraph(graph: CommitGraph, previous: GraphIndex | null = null): GraphIndex {
  return indexGraphAfter(graph, previous).index;
}

/** An index worked out from the one before, and what it brings beside it. */
export interface NextIndex {
  index: GraphIndex;
  /** The keys of the edges that come in with the answer (see `edgesComingIn`); null when everything does. */
  comingIn: ReadonlySet<string> | null;
  /**
   * The answer holds the previous answer's rows as they were, with rows added under them (a page of history):
   * how many rows that answer had. Null otherwise.
   */
  appendedTo: number | null;
}

/**
 * Whether `commits` begin with every row of `before`, each as it was drawn: a page of history, which adds rows
 * under the loaded ones and changes none of them.
 */
export function holdsRowsOf(before: readonly GraphCommit[], commits: readonly GraphCommit[]): boolean {
  if (before.length > commits.length) return false;
  for (let row = 0; row < before.length; row++) {
    const a = before[row]!;
    const b = commits[row]!;
    if (a === b) continue;
    if (
      a.hash !== b.hash ||
      a.row !== b.row ||
      a.lane !== b.lane ||
      a.onRemote !== b.onRemote ||
      a.message !== b.message ||
      a.author !== b.author ||
      a.date !== b.date ||
      a.parents.length !== b.parents.length ||
      a.refs.length !== b.refs.length
    ) {
      return false;
    }
    for (let p = 0; p < a.parents.length; p++) if (a.parents[p] !== b.parents[p]) return false;
    for (let r = 0; r < a.refs.length; r++) if (a.refs[r] !== b.refs[r]) return false;
  }
  return true;
}

/** Whether the edges of `edges` between two of the first `rows` rows are `before`, in its order. */
function holdsEdgesOf(before: readonly EdgeModel[], edges: readonly GraphEdge[], rows: number): boolean {
  let next = 0;
  for (const edge of edges) {
    if (edge.fromRow >= rows || edge.toRow >= rows) continue;
    const old = before[next++];
    if (old === undefined || old.from !== edge.from || old.to !== edge.to || !sameEdgePlace(old, edge)) return false;
  }
  return next === before.length;
}

/**
 * `indexGraph`, with what the view needs to know of the change from `previous`. A page of history that only adds
 * rows goes on from the lookups of the answer before, over its new rows alone; any other answer is looked up
 * afresh. The index is the same either way.
 */
export function indexGraphAfter(graph: CommitGraph, previous: GraphIndex | null = null): NextIndex {
  const appendedTo =
    previous !== null &&
    holdsRowsOf(previous.lanes.commits, graph.commits) &&
    holdsEdgesOf(previous.edges, graph.edges, previous.lanes.commits.length)
      ? previous.lanes.commits.length
      : null;
  const from = appendedTo ?? 0;
  // The rows before `from` are those of `previous`, so its lookups hold for them. Its maps are copied, never
  // changed: the previous index stays as it was (a later answer may be compared with it).
  const byHash = from > 0 ? new Map(previous!.byHash) : new Map<string, GraphCommit>();
  const refCommits = from > 0 ? new Map(previous!.refCommits) : new Map<string, string>();
  let headHash: string | null = from > 0 ? previous!.headHash : null;
  for (let row = from; row < graph.commits.length; row++) {
    const commit = graph.commits[row]!;
    if (!byHash.has(commit.hash)) byHash.set(commit.hash, commit);
    if (headHash === null && isHeadCommit(commit)) headHash = commit.hash;
    for (const ref of commit.refs) if (!refCommits.has(ref)) refCommits.set(ref, commit.hash);
  }

  // A commit's children come before it, so a page's new rows give the loaded commits no new child: their lists
  // stand as they were, and only a list the answer before did not have is made here.
  const children = from > 0 ? new Map(previous!.children) : new Map<string, string[]>();
  const ownLists = new Set<string[]>();
  const parentsOf = new Map<string, string[]>();
  const fresh: EdgeModel[] = [];
  const before = previous?.edges ?? [];
  // A page of history leaves the edges in their order and slips the new ones in among them, so the edge the
  // previous answer had next is the one most likely to come. Any other edge that stood before is looked up by
  // its key, once a first one needs it; an edge between commits the previous answer did not join is new.
  let next = 0;
  let beforeByKey: Map<string, EdgeModel> | null = null;
  const edges: EdgeModel[] = graph.edges.map((edge) => {
    // An edge between two of the previous answer's rows stands as it stood (its rows are as they were, and those
    // edges come in the same order): it keeps its model, and its parent's list already holds it. Every edge of
    // the same child and parent as another edge is then of the same kind, so only the others are counted below.
    if (edge.fromRow < from && edge.toRow < from) return before[next++]!;
    // How many edges of the same child and parent came before this one.
    const parentsSeen = parentsOf.get(edge.from);
    let repeat = 0;
    if (parentsSeen) {
      for (const parent of parentsSeen) if (parent === edge.to) repeat++;
      parentsSeen.push(edge.to);
    } else parentsOf.set(edge.from, [edge.to]);
    const list = children.get(edge.to);
    if (list && ownLists.has(list)) list.push(edge.from);
    else {
      const own = list ? [...list, edge.from] : [edge.from];
      ownLists.add(own);
      children.set(edge.to, own);
    }

    const solid = byHash.get(edge.from)?.onRemote ?? true;
    let old: EdgeModel | undefined = before[next];
    if (old !== undefined && old.from === edge.from && old.to === edge.to && old.repeat === repeat) {
      next++;
    } else if (previous?.children.get(edge.to)?.includes(edge.from)) {
      beforeByKey ??= new Map(before.map((model) => [model.key, model]));
      old = beforeByKey.get(edgeKey(edge, repeat));
    } else {
      old = undefined;
    }
    if (old !== undefined && old.solid === solid && sameEdgePlace(old, edge)) return old;
    const model: EdgeModel = {
      key: edgeKey(edge, repeat),
      repeat,
      d: edgePath(edge),
      curve: edgeCurve(edge),
      color: laneColor(edge.fromLane),
      solid,
      jitter: edgeJitter(`${edge.from}->${edge.to}`),
      from: edge.from,
      to: edge.to,
      fromLane: edge.fromLane,
      fromRow: edge.fromRow,
      toLane: edge.toLane,
      toRow: edge.toRow,
      left: Math.min(laneX(edge.fromLane), laneX(edge.toLane)) - EDGE_REACH_X,
      right: Math.max(laneX(edge.fromLane), laneX(edge.toLane)) + EDGE_REACH_X,
      below: false,
    };
    fresh.push(model);
    return model;
  });
  const lanes = replayLanes(graph.commits, byHash, previous?.lanes ?? null);
  const openEdges = lanes.lines.flatMap((line) => openEdgeModels(line, graph.commits.length));
  const index: GraphIndex = {
    byHash,
    children,
    headHash,
    legend: from > 0 ? legendAfter(previous!.legend, graph.commits, from) : legendLabels(graph.commits),
    edges,
    openEdges,
    lanes,
    laneSpan: openEdges.reduce((span, edge) => Math.max(span, edge.toLane + 1), graph.laneCount),
    edgeBands: edgeBandsOf(edges),
    refCommits,
  };
  return { index, comingIn: previous === null ? null : freshEdgeKeys(index, previous, fresh), appendedTo };
}

/** `legend`, the labels of a window's first `from` rows, with those of its rows from `from` on that it lacks. */
function legendAfter(legend: readonly LegendLabel[], commits: readonly GraphCommit[], from: number): LegendLabel[] {
  const added = legendLabels(commits.slice(from));
  if (added.length === 0) return legend as LegendLabel[];
  const seen = new Set(legend.map((label) => label.label));
  return [...legend, ...added.filter((label) => !seen.has(label.label))];
}

/** An edge's key: its child and parent, and, for a parent the child lists again, how many times it came before. */
function edgeKey(edge: GraphEdge, repeat: number): string {
  const name = `${edge.from}->${edge.to}`;
  return repeat === 0 ? name : `${name}#${repeat}`;
}

/** Everything an edge's model is worked out from, besides its key and stroke. */
function sameEdgePlace(model: EdgeModel, edge: GraphEdge): boolean {
  return (
    model.fromRow === edge.fromRow &&
    model.toRow === edge.toRow &&
    model.fromLane === edge.fromLane &&
    model.toLane === edge.toLane
  );
}

/** A loaded commit's link to a parent the window does not hold, and the lane on which that parent's line runs down. */
interface LineBelow {
  child: GraphCommit;
  parent: string;
  lane: number;
}

/**
 * The engine's lane slots replayed over the rows of an answer, as they stand after its last row: what each slot
 * expects next, and the links to parents that were not among the rows when their child was placed.
 */
export interface LaneReplay {
  /** The rows replayed, in order. */
  commits: readonly GraphCommit[];
  /** Slot to the hash it expects, or null for a free slot. */
  slots: (string | null)[];
  /** Hash to the slots that expect it, lowest first. */
  expecting: Map<string, number[]>;
  lines: LineBelow[];
}

/**
 * The rows of `commits` that `replay` already went through: it replayed a head of them, commit for commit. Its
 * lines below keep their child's commit as it was then, so a child drawn otherwise now (its place, or pushed
 * since) makes the replay start over.
 */
function replayedHead(replay: LaneReplay | null, commits: readonly GraphCommit[]): number {
  if (replay === null || replay.commits.length > commits.length) return 0;
  for (let row = 0; row < replay.commits.length; row++) {
    const a = replay.commits[row]!;
    const b = commits[row]!;
    if (a === b) continue;
    if (
      a.hash !== b.hash ||
      a.lane !== b.lane ||
      a.row !== b.row ||
      a.onRemote !== b.onRemote ||
      a.parents.length !== b.parents.length
    ) {
      return 0;
    }
    for (let p = 0; p < a.parents.length; p++) if (a.parents[p] !== b.parents[p]) return 0;
  }
  return replay.commits.length;
}

/**
 * Replays the lanes over `commits`. The lanes are the engine's: every commit's lane's slot then expects its first
 * parent, and a further parent that no slot expects yet takes the lowest free slot (a commit frees the other slots
 * that expected it). The commits' own lanes come from the answer; only the slots of parents beyond it are worked
 * out here. A page of history adds rows under those of the answer before: the replay of that answer goes on from
 * where it stood, over the new rows only. `loaded`: the rows' commits by hash.
 */
export function replayLanes(
  commits: readonly GraphCommit[],
  loaded: ReadonlyMap<string, unknown>,
  previous: LaneReplay | null = null,
): LaneReplay {
  const from = replayedHead(previous, commits);
  const slots = from > 0 ? [...previous!.slots] : [];
  const expecting = new Map<string, number[]>();
  if (from > 0) for (const [hash, held] of previous!.expecting) expecting.set(hash, [...held]);
  const lines = from > 0 ? [...previous!.lines] : [];
  const expect = (slot: number, hash: string | null) => {
    while (slots.length <= slot) slots.push(null);
    slots[slot] = hash;
    if (hash === null) return;
    const held = expecting.get(hash);
    if (!held) expecting.set(hash, [slot]);
    else if (slot < held[0]!) held.unshift(slot);
    else held.push(slot);
  };
  for (let row = from; row < commits.length; row++) {
    const commit = commits[row]!;
    const meeting = expecting.get(commit.hash);
    if (meeting) {
      expecting.delete(commit.hash);
      for (const slot of meeting) if (slot !== commit.lane) slots[slot] = null;
    }
    const parents = commit.parents;
    expect(commit.lane, parents.length > 0 ? parents[0]! : null);
    if (parents.length > 0) lines.push({ child: commit, parent: parents[0]!, lane: commit.lane });
    for (let p = 1; p < parents.length; p++) {
      const parent = parents[p]!;
      if (parents.indexOf(parent) < p) continue;
      const held = expecting.get(parent);
      let lane: number;
      if (held) {
        lane = held[0]!;
      } else {
        const free = slots.indexOf(null);
        lane = free >= 0 ? free : slots.length;
        expect(lane, parent);
      }
      lines.push({ child: commit, parent, lane });
    }
  }
  // Only the links whose parent no row holds stay: most links end within the rows.
  return { commits, slots, expecting, lines: lines.filter((line) => !loaded.has(line.parent)) };
}

/** The height of the canvas of `commitCount` rows: the bottom that lines to parents below the rows run to. */
function canvasBottom(commitCount: number): number {
  return Math.max(GRAPH_MIN_HEIGHT, 2 * GRAPH_TOP_PADDING + commitCount * GRAPH_ROW_HEIGHT);
}

/**
 * The models of a line to a parent below the rows: within the child's lane, one curve down to the canvas's
 * bottom; onto another lane, a bend into that lane by the next row (as a branch's line leaves its merge) and
 * then the run down it.
 */
function openEdgeModels(line: LineBelow, commitCount: number): EdgeModel[] {
  const { child, parent, lane } = line;
  const name = `${child.hash}->${parent}`;
  const jitter = edgeJitter(name);
  const f = (jitter - 0.5) * 9;
  const x1 = laneX(child.lane);
  const x2 = laneX(lane);
  const y1 = rowY(child.row);
  const bottom = canvasBottom(commitCount);
  const model = (key: string, curve: Point[]): EdgeModel => {
    const [start, ...rest] = curve.map(([x, y]) => `${round3(x)} ${round3(y)}`);
    const d = `M ${start} ${curve.length === 3 ? "Q" : "C"} ${rest.join(curve.length === 3 ? " " : ", ")}`;
    return {
      key,
      repeat: 0,
      d,
      curve,
      color: laneColor(child.lane),
      solid: child.onRemote,
      jitter,
      from: child.hash,
      to: parent,
      fromLane: child.lane,
      fromRow: child.row,
      toLane: lane,
      toRow: commitCount,
      left: Math.min(x1, x2) - EDGE_REACH_X,
      right: Math.max(x1, x2) + EDGE_REACH_X,
      below: true,
    };
  };
  const run = (key: string, top: number): EdgeModel => {
    const middle = (top + bottom) / 2;
    return model(key, [
      [x2, top],
      [x2 + f, middle],
      [x2, bottom],
    ]);
  };
  if (x1 === x2) return [run(`${name}:below`, y1)];
  const bendEnd = Math.min(y1 + GRAPH_ROW_HEIGHT, bottom);
  const middle = (y1 + bendEnd) / 2;
  const bend = model(`${name}:below`, [
    [x1, y1],
    [x1 + f / 2, middle],
    [x2 - f / 2, middle],
    [x2, bendEnd],
  ]);
  bend.toRow = Math.min(child.row + 1, commitCount);
  if (bendEnd >= bottom) return [bend];
  const rest = run(`${name}:below-run`, bendEnd);
  return [bend, { ...rest, left: x2 - EDGE_REACH_X }];
}

/**
 * The keys of the edges of `index` that come in with it, after `previous`: those not drawn where they stand by the
 * answer before, except the rest of a line that answer already ran down to a parent below its rows (it was there).
 * Null after no answer: everything comes in.
 */
export function edgesComingIn(index: GraphIndex, previous: GraphIndex | null): ReadonlySet<string> | null {
  if (previous === null) return null;
  const drawn = new Set<EdgeModel>(previous.edges);
  return freshEdgeKeys(
    index,
    previous,
    index.edges.filter((edge) => !drawn.has(edge)),
  );
}

/** `edgesComingIn`, given the edges of `index` that `previous` did not draw (`fresh`), in edge order. */
function freshEdgeKeys(index: GraphIndex, previous: GraphIndex, fresh: readonly EdgeModel[]): ReadonlySet<string> {
  const ranDown = new Set(previous.openEdges.map((edge) => `${edge.from}->${edge.to}`));
  const openBefore = new Set(previous.openEdges.map((edge) => edge.key));
  const coming = new Set<string>();
  for (const edge of fresh) if (!ranDown.has(`${edge.from}->${edge.to}`)) coming.add(edge.key);
  for (const edge of index.openEdges) if (!openBefore.has(edge.key)) coming.add(edge.key);
  return coming;
}

/** Rows per band of the edge lookup: a window of rows looks at a handful of bands, not at every edge. */
export const EDGE_BAND_ROWS = 20;

function edgeBandsOf(edges: readonly EdgeModel[]): number[][] {
  const bands: number[][] = [];
  edges.forEach((edge, position) => {
    const first = Math.floor(Math.max(0, Math.min(edge.fromRow, edge.toRow)) / EDGE_BAND_ROWS);
    const last = Math.floor(Math.max(0, edge.fromRow, edge.toRow) / EDGE_BAND_ROWS);
    for (let band = first; band <= last; band++) (bands[band] ??= []).push(position);
  });
  return bands;
}

/**
 * The edges that cross any of the rows `first` to `last` (inclusive) and reach into the columns from `left` to
 * `right` (pixels), in the graph's edge order.
 */
export function edgesInRows(
  index: GraphIndex,
  first: number,
  last: number,
  left = -Infinity,
  right = Infinity,
): EdgeModel[] {
  const from = Math.max(0, Math.floor(first / EDGE_BAND_ROWS));
  const to = Math.min(index.edgeBands.length - 1, Math.floor(last / EDGE_BAND_ROWS));
  const positions = new Set<number>();
  for (let band = from; band <= to; band++) {
    for (const position of index.edgeBands[band] ?? []) {
      const edge = index.edges[position]!;
      if (
        Math.max(edge.fromRow, edge.toRow) >= first &&
        Math.min(edge.fromRow, edge.toRow) <= last &&
        edge.right >= left &&
        edge.left <= right
      ) {
        positions.add(position);
      }
    }
  }
  return [...positions].sort((a, b) => a - b).map((position) => index.edges[position]!);
}

/** A start hash and every hash reached from it through `next`, walked with an explicit stack. */
function walk(start: string, next: (hash: string) => readonly string[] | undefined, into = new Set<string>()) {
  into.add(start);
  const stack = [start];
  while (stack.length > 0) {
    const hash = stack.pop()!;
    const following = next(hash);
    if (!following) continue;
    for (const other of following) {
      if (into.has(other)) continue;
      into.add(other);
      stack.push(other);
    }
  }
  return into;
}

/**
 * A commit and its ancestors as far as the window knows them: each parent is added when first met, also a parent
 * outside the window, which leads nowhere.
 */
export function ancestry(index: GraphIndex, start: string | null): Set<string> {
  if (start === null) return new Set();
  return walk(start, (hash) => index.byHash.get(hash)?.parents);
}

/** The focus, its loaded ancestors and its loaded descendants; null (everything lit) without a focus. */
export function highlightSet(index: GraphIndex, focus: string | null): Set<string> | null {
  if (focus === null) return null;
  const lit = ancestry(index, focus);
  // The descendant walk starts again from the focus; what it meets is added to the same set.
  const descendants = walk(focus, (hash) => index.children.get(hash));
  for (const hash of descendants) lit.add(hash);
  return lit;
}

/** A row offers reset and revert when it is an earlier ancestor of the loaded HEAD. */
export function isActionable(index: GraphIndex, headAncestry: ReadonlySet<string>, hash: string): boolean {
  return index.headHash !== null && hash !== index.headHash && headAncestry.has(hash);
}

/**
 * The context of a reset or revert to `targetHash`: the commits of the window that HEAD reaches and the target
 * does not, in list order. Null when the window holds no HEAD commit or not the target.
 */
export function buildActionContext(
  graph: CommitGraph,
  index: GraphIndex,
  headAncestry: ReadonlySet<string>,
  targetHash: string,
): CommitActionContext | null {
  const head = index.headHash === null ? undefined : index.byHash.get(index.headHash);
  const target = index.byHash.get(targetHash);
  if (!head || !target) return null;

  const targetAncestry = ancestry(index, targetHash);
  const moving = graph.commits.filter((commit) => headAncestry.has(commit.hash) && !targetAncestry.has(commit.hash));
  return {
    target: { hash: target.hash, message: target.message },
    head: { hash: head.hash, message: head.message },
    commits: moving.length,
    affected: moving.slice(0, AFFECTED_PREVIEW_LIMIT).map((commit) => ({ hash: commit.hash, message: commit.message })),
    affectedMore: Math.max(0, moving.length - AFFECTED_PREVIEW_LIMIT),
  };
}
