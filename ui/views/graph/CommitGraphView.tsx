// The graph tab: the loaded window of history, one row per commit on its lane, parent links drawn as curves.
// Hovering a commit traces its ancestors and descendants; clicking an earlier ancestor of HEAD offers a reset or
// a revert to it; scrolling near the end asks for more history. The view makes no command calls.
//
// It stays fluid with thousands of rows and hundreds of lanes: the lookups, lane paths and legend are derived
// once per graph answer; hover, clicks and the popup are one delegated handler each on the canvas; rows and
// edges are memoised pure components whose highlight changes are CSS transitions, not script animations. The
// canvas keeps the whole history's size, but only the rows near the viewport are in the document (a spacer
// stands for those above), and the vector layer holds only the lanes and edges that cross that part of the
// canvas, so a hover or a scroll costs the same with 30 commits loaded or 3,000, on six lanes or three hundred.
import { motion } from "motion/react";
import {
  memo,
  useCallback,
  useDeferredValue,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type MouseEvent as ReactMouseEvent,
  type RefObject,
} from "react";
import type { CommitGraph, GraphCommit } from "../../commands/records";
import { isHeadCommit, shortHash } from "../shared/commits";
import { useLoopingMotion } from "../shared/useLoopingMotion";
import { keyframesAt, useSteppedLoop } from "../shared/steppedLoop";
import { useWindowedRows } from "../shared/useWindowedRows";
import type { CommitAction, CommitActionContext } from "./commitAction";
import {
  GRAPH_LEGEND_REF_LIMIT,
  GRAPH_MERGE_NODE_SIZE,
  GRAPH_NODE_RADIUS,
  GRAPH_ROW_HEIGHT,
  GRAPH_ROW_REF_LIMIT,
  GRAPH_TOP_PADDING,
  GRAPH_LANE_WIDTH,
  ancestry,
  buildActionContext,
  edgesComingIn,
  edgeWithin,
  edgesInRows,
  graphGeometry,
  highlightSet,
  indexGraph,
  isActionable,
  laneColor,
  laneX,
  refLabel,
  type EdgeModel,
  type EdgeShape,
  type GraphGeometry,
  type GraphIndex,
  type LegendLabel,
} from "./graphModel";
import { springTiming } from "./springEasing";
import { useGraphKeyboard } from "./useGraphKeyboard";
import { useGraphTransitions, type RowMove } from "./useGraphTransitions";

export interface CommitGraphViewProps {
  graph: CommitGraph;
  /** A commit shown as focused while nothing is hovered (the new HEAD after an action). */
  pulseHash?: string | null;
  hasMore?: boolean;
  loadingMore?: boolean;
  /** Asks for a larger window of history. */
  onLoadMore?: () => void;
  /** Without it no row offers reset or revert. */
  onCommitAction?: (action: CommitAction, context: CommitActionContext) => void;
}

const HINT = "hover a commit to trace its story through the graph, click any earlier one for reset or revert options";
const POPUP_NOTE =
  "reset rewrites history, only safe for commits still local. revert is always safe, even if pushed, since it adds a new commit instead of erasing anything.";

const rowSpring = springTiming(400, 32);
const chipSpring = springTiming(340, 22);

export function CommitGraphView({
  graph,
  pulseHash = null,
  hasMore = false,
  loadingMore = false,
  onLoadMore,
  onCommitAction,
}: CommitGraphViewProps) {
  const { index, comingIn } = useGraphIndex(graph);
  const headAncestry = useMemo(() => ancestry(index, index.headHash), [index]);
  const headCommits = useMemo(() => graph.commits.filter(isHeadCommit), [graph]);
  const showStatusLegend = useMemo(() => graph.commits.some((commit) => !commit.onRemote), [graph]);
  const transitions = useGraphTransitions(graph, index);
  // Reduced motion, a hidden window and one in the background all hold the ring still and the dots away.
  const moving = useLoopingMotion();
  const [hovered, setHovered] = useState<string | null>(null);
  const [popupHash, setPopupHash] = useState<string | null>(null);
  const canvasRef = useRef<HTMLDivElement>(null);
  const footerRef = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<HTMLDivElement | null>(null);
  const viewWidth = useWidthOf(view);
  const geometry = graphGeometry(index.laneSpan, graph.commits.length, viewWidth);
  const [laneScroll, scrollLanes] = useLaneScroll(canvasRef, geometry);

  // Only the part of the canvas in reach of the viewport is drawn: its rows, and the edges, glows, dots, lane
  // shading and HEAD ring that cross it. A row or an edge scrolled into reach is drawn as it stands.
  const reach = useReach(canvasRef, graph, laneScroll, geometry.laneAreaWidth);

  const canAct = onCommitAction !== undefined;
  const actionable = useCallback(
    (hash: string) => canAct && isActionable(index, headAncestry, hash),
    [canAct, index, headAncestry],
  );
  const openPopup = popupHash !== null && actionable(popupHash) ? popupHash : null;
  const keyboard = useGraphKeyboard({
    canvasRef,
    commits: graph.commits,
    rowHeight: GRAPH_ROW_HEIGHT,
    first: reach.first,
    last: reach.last,
    popupHash: openPopup,
    setPopupHash,
    actionable,
  });

  const wanted = hovered ?? keyboard.traced ?? pulseHash;
  const focus = wanted !== null && index.byHash.has(wanted) ? wanted : null;
  // The focused row answers the pointer at once; lighting the rest of the history may lag a frame behind.
  const litFocus = useDeferredValue(focus);
  const highlight = useMemo(() => highlightSet(index, litFocus), [index, litFocus]);

  const inRange = (first: number, last: number) => last >= reach.first && first <= reach.last;
  const shownEdges = useMemo(
    () => [
      ...edgesInRows(index, reach.first, reach.last, reach.left, reach.right),
      ...index.openEdges.filter((edge) => crossesReach(edge, reach)),
    ],
    [index, reach],
  );
  // An edge that runs on beyond the reach is drawn over the reach's rows only.
  const reachTop = reach.first * GRAPH_ROW_HEIGHT;
  const reachBottom = (reach.last + 1) * GRAPH_ROW_HEIGHT;
  const shapes = useMemo(
    () => shownEdges.map((edge) => edgeWithin(edge, reachTop, reachBottom)),
    [shownEdges, reachTop, reachBottom],
  );
  // Rows and edges come in (and move, and their chips glide) only with their answer: what scrolls into reach
  // later is simply there.
  const [settledIndex, setSettledIndex] = useState<typeof index | null>(null);
  useEffect(() => {
    const timer = setTimeout(() => setSettledIndex(index), ENTRY_MS);
    return () => clearTimeout(timer);
  }, [index]);
  const fresh = settledIndex !== index;

  const pick = useCallback(
    (action: CommitAction, hash: string) => {
      setPopupHash(null);
      if (!onCommitAction) return;
      const context = buildActionContext(graph, index, headAncestry, hash);
      if (context) onCommitAction(action, context);
    },
    [graph, index, headAncestry, onCommitAction],
  );

  // One handler for the whole canvas: the row under the pointer is the hovered commit, nothing else clears it.
  const onMouseOver = useCallback((event: ReactMouseEvent) => {
    setHovered(rowHashOf(event.target));
  }, []);
  const onMouseLeave = useCallback(() => setHovered(null), []);
  const onClick = useCallback(
    (event: ReactMouseEvent) => {
      const target = event.target as Element;
      const hash = rowHashOf(target);
      if (hash === null) return;
      const button = target.closest("[data-commit-action]");
      if (button) {
        pick(button.getAttribute("data-commit-action") as CommitAction, hash);
        return;
      }
      if (target.closest("[data-commit-popup]")) return;
      if (actionable(hash)) setPopupHash(hash);
    },
    [actionable, pick],
  );

  // While a popup is open, a press anywhere outside it closes it.
  useEffect(() => {
    if (openPopup === null) return;
    const onPress = (event: MouseEvent) => {
      if (event.target instanceof Element && event.target.closest("[data-commit-popup]")) return;
      setPopupHash(null);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [openPopup]);

  // Paging: while the footer is within 400 pixels of the viewport, ask for more, again after every new answer.
  // The observer calls the newest handler, so a parent's new handler (one each render) does not observe again.
  // It is made while the answer is laid out, so the frame that draws the answer's rows also reports the
  // footer; made after that frame, it would only report with the next one.
  const loadMore = useRef(onLoadMore);
  useEffect(() => {
    loadMore.current = onLoadMore;
  });
  const canLoad = hasMore && onLoadMore !== undefined;
  useLayoutEffect(() => {
    const footer = footerRef.current;
    if (!canLoad || !footer || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) loadMore.current?.();
      },
      { rootMargin: "400px" },
    );
    observer.observe(footer);
    return () => observer.disconnect();
  }, [canLoad, graph]);

  if (graph.commits.length === 0) {
    return <div style={emptyStyle}>no commits yet.</div>;
  }

  const shadeTop = Math.min(geometry.height, Math.max(0, reach.first * GRAPH_ROW_HEIGHT));
  const shadeBottom = Math.min(geometry.height, Math.max(shadeTop, (reach.last + 1) * GRAPH_ROW_HEIGHT));
  const band = Math.max(1, shadeBottom - shadeTop);
  const lanes = lanesInReach(index.laneSpan, reach);
  const lanesClipped = geometry.lanesWidth > geometry.laneAreaWidth;
  const firstRow = Math.min(graph.commits.length, Math.max(0, reach.first));
  const mountedRows = graph.commits.slice(firstRow, Math.max(firstRow, reach.last + 1));
  // The row the keyboard holds beyond the reach comes last, placed on its own, so that it keeps its element (and
  // the focus) when it comes into reach or leaves it.
  const held = keyboard.heldRow;
  const heldOutside = held !== null && (held < firstRow || held > reach.last) ? graph.commits[held] : undefined;
  if (heldOutside) mountedRows.push(heldOutside);

  return (
    <div ref={setView} style={viewStyle}>
      <style>{graphKeyframes}</style>
      <GraphHeader legend={index.legend} showStatusLegend={showStatusLegend} />
      <div
        ref={canvasRef}
        style={{ position: "relative", isolation: "isolate", width: geometry.width, height: geometry.height }}
        onMouseOver={onMouseOver}
        onMouseLeave={onMouseLeave}
        onClick={onClick}
        onMouseDown={keyboard.onMouseDown}
        onKeyDown={keyboard.onKeyDown}
        onFocus={keyboard.onFocus}
        onBlur={keyboard.onBlur}
      >
        {/*
          The lane area: the vector layer within its width, moved by the lanes' own scroll. The layer covers the
          rows in reach only (its view box is that band of the canvas), so however long the history, it stays the
          size of a few screens, and a page that adds rows below the reach leaves it as it was.
        */}
        <div style={{ ...laneAreaStyle, top: shadeTop, width: geometry.laneAreaWidth, height: band }}>
          <svg
            width={geometry.lanesWidth}
            height={band}
            viewBox={`0 ${shadeTop} ${geometry.lanesWidth} ${band}`}
            style={{ ...svgStyle, transform: laneScroll === 0 ? undefined : `translateX(${-laneScroll}px)` }}
            aria-hidden="true"
          >
            <defs>
              {lanes.map((lane) => (
                <linearGradient
                  key={lane}
                  id={`quarvel-wash-${lane}`}
                  gradientUnits="userSpaceOnUse"
                  x1="0"
                  y1="0"
                  x2="0"
                  y2={geometry.height}
                >
                  <stop offset="0" style={{ stopColor: laneColor(lane), stopOpacity: 0 }} />
                  <stop offset="0.12" style={{ stopColor: laneColor(lane), stopOpacity: 0.05 }} />
                  <stop offset="0.88" style={{ stopColor: laneColor(lane), stopOpacity: 0.05 }} />
                  <stop offset="1" style={{ stopColor: laneColor(lane), stopOpacity: 0 }} />
                </linearGradient>
              ))}
            </defs>
            {lanes.map((lane) => (
              <rect
                key={lane}
                x={laneX(lane) - GRAPH_LANE_WIDTH / 2}
                y={shadeTop}
                width={GRAPH_LANE_WIDTH}
                height={shadeBottom - shadeTop}
                fill={`url(#quarvel-wash-${lane})`}
              />
            ))}
            {transitions.leavingEdges
              .filter((edge) => crossesReach(edge, reach))
              .map((edge) => (
                <g key={`leaving:${edge.key}`} style={{ animation: "quarvel-fade-out 0.35s forwards" }}>
                  <EdgePath edge={edge} shape={edgeWithin(edge, reachTop, reachBottom)} lit={false} enter={false} />
                </g>
              ))}
            {shownEdges.map((edge, i) => (
              <EdgePath
                key={edge.key}
                edge={edge}
                shape={shapes[i]!}
                enter={fresh && !edge.below && (comingIn === null || comingIn.has(edge.key))}
                lit={highlight === null || (highlight.has(edge.from) && highlight.has(edge.to))}
              />
            ))}
            {headCommits
              .filter((commit) => inRange(commit.row, commit.row))
              .map((commit) => (
                <HeadRing key={commit.hash} commit={commit} moving={moving} />
              ))}
            {highlight !== null && moving && <TravellingDots edges={shownEdges} highlight={highlight} />}
          </svg>
        </div>
        {transitions.leavingRows
          .filter((commit) => inRange(commit.row, commit.row))
          .map((commit) => (
            <LeavingRow
              key={`leaving:${commit.hash}`}
              commit={commit}
              laneAreaWidth={geometry.laneAreaWidth}
              laneScroll={laneScroll}
            />
          ))}
        {firstRow > 0 && <div aria-hidden="true" data-rows-above="" style={{ height: firstRow * GRAPH_ROW_HEIGHT }} />}
        {mountedRows.map((commit) => {
          const rowActionable = actionable(commit.hash);
          const popupOpen = openPopup === commit.hash;
          return (
            <GraphRow
              key={commit.hash}
              commit={commit}
              width={geometry.width}
              textX={geometry.textX}
              textWidth={geometry.textWidth}
              laneAreaWidth={geometry.laneAreaWidth}
              laneScroll={laneScroll}
              lit={highlight === null || highlight.has(commit.hash)}
              focused={focus === commit.hash}
              actionable={rowActionable}
              hinted={rowActionable && hovered === commit.hash && !popupOpen}
              popupOpen={popupOpen}
              arriving={fresh && (transitions.arriving === null || transitions.arriving.has(commit.hash))}
              chipShifts={fresh ? transitions.chipShifts.get(commit.hash) : undefined}
              move={fresh ? transitions.rowMoves.get(commit.hash) : undefined}
              tabStop={keyboard.tabStop === commit.hash}
              placedTop={commit === heldOutside ? commit.row * GRAPH_ROW_HEIGHT : undefined}
            />
          );
        })}
      </div>
      {lanesClipped && (
        <LaneScrollBar
          laneAreaWidth={geometry.laneAreaWidth}
          lanesWidth={geometry.lanesWidth}
          laneScroll={laneScroll}
          onScroll={scrollLanes}
        />
      )}
      <div ref={footerRef} style={footerStyle}>
        {loadingMore ? "loading more history…" : hasMore ? null : "beginning of history"}
      </div>
    </div>
  );
}

/**
 * The index of the graph shown, each new one worked out from the one before (state adjusted while rendering, so
 * the first render of a new graph already has it).
 */
function useGraphIndex(graph: CommitGraph): { index: GraphIndex; comingIn: ReadonlySet<string> | null } {
  const [held, setHeld] = useState(() => ({
    graph,
    index: indexGraph(graph),
    comingIn: null as ReadonlySet<string> | null,
  }));
  if (held.graph === graph) return held;
  const index = indexGraph(graph, held.index);
  const next = { graph, index, comingIn: edgesComingIn(index, held.index) };
  setHeld(next);
  return next;
}

function crossesReach(edge: EdgeModel, reach: Reach): boolean {
  return (
    Math.max(edge.fromRow, edge.toRow) >= reach.first &&
    Math.min(edge.fromRow, edge.toRow) <= reach.last &&
    edge.right >= reach.left &&
    edge.left <= reach.right
  );
}

/** The lanes whose band lies at least partly within the reach's columns. */
function lanesInReach(laneCount: number, reach: Reach): number[] {
  const first = Math.max(0, Math.ceil((reach.left - GRAPH_LANE_WIDTH / 2 - laneX(0)) / GRAPH_LANE_WIDTH));
  const last = Math.min(laneCount - 1, Math.floor((reach.right + GRAPH_LANE_WIDTH / 2 - laneX(0)) / GRAPH_LANE_WIDTH));
  const lanes: number[] = [];
  for (let lane = first; lane <= last; lane++) lanes.push(lane);
  return lanes;
}

function rowHashOf(target: EventTarget | null): string | null {
  if (!(target instanceof Element)) return null;
  return target.closest("[data-row-hash]")?.getAttribute("data-row-hash") ?? null;
}

// ---- Header -------------------------------------------------------------------------------------------------

const GraphHeader = memo(function GraphHeader({
  legend,
  showStatusLegend,
}: {
  legend: LegendLabel[];
  showStatusLegend: boolean;
}) {
  const shown = legend.slice(0, GRAPH_LEGEND_REF_LIMIT);
  const hidden = legend.slice(GRAPH_LEGEND_REF_LIMIT);
  return (
    <div style={headerStyle}>
      <div style={hintStyle}>{HINT}</div>
      {(showStatusLegend || legend.length > 0) && (
        <div style={legendRowStyle}>
          {showStatusLegend && (
            <>
              <span style={statusItemStyle}>
                <span style={remoteDotStyle} aria-hidden="true" />
                on the remote
              </span>
              <span style={statusItemStyle}>
                <span style={localDotStyle} aria-hidden="true" />
                not pushed yet
              </span>
            </>
          )}
          {shown.map((label) => (
            <span key={label.label} style={legendChipStyle(label)}>
              <span style={{ ...legendDotStyle, background: label.head ? "#fff" : label.color }} aria-hidden="true" />
              {label.label}
            </span>
          ))}
          {hidden.length > 0 && (
            <span style={moreLegendChipStyle} title={hidden.map((label) => label.label).join(", ")}>
              +{hidden.length} more
            </span>
          )}
        </div>
      )}
    </div>
  );
});

// ---- Edges --------------------------------------------------------------------------------------------------

/**
 * How long after an answer its new rows and edges are still coming in, rows are moving and chips gliding: the
 * longest of those animations (an edge drawing itself).
 */
const ENTRY_MS = 700;

interface EdgePathProps {
  edge: EdgeModel;
  /** The part of the edge that is drawn. */
  shape: EdgeShape;
  lit: boolean;
  enter: boolean;
}

/**
 * Room around an edge's drawn part for its glow: half the glow's stroke and three times the blur's deviation.
 * Each edge's glow is blurred within its own box and that room, not within a region five times the size of its
 * shape: a long edge across many lanes would blur millions of pixels on every repaint of the layer.
 */
const GLOW_ROOM = 16;

/**
 * An edge and its glow. A line to a parent below the rows runs down its lane under every later row and changes
 * with every page: its glow is its wide faint stroke alone, unblurred, and it is never drawn in (it continues a
 * lane that is there).
 */
const EdgePath = memo(function EdgePath({ edge, shape, lit, enter }: EdgePathProps) {
  const glowId = `quarvel-edge-glow-${edge.key.replace(/[^0-9a-zA-Z]/g, "_")}`;
  const [left, top, right, bottom] = shape.box;
  const glow: CSSProperties = {
    stroke: edge.color,
    strokeWidth: lit ? 10 : 7,
    opacity: lit ? 0.16 : 0.04,
    transition: "opacity 0.4s, stroke-width 0.4s",
    animation: enter ? "quarvel-fade-in 0.4s" : "none",
  };
  const line: CSSProperties = edge.solid
    ? {
        stroke: edge.color,
        strokeWidth: lit ? 4.5 : 3,
        opacity: lit ? 1 : 0.15,
        strokeDasharray: "1 2",
        transition: "opacity 0.35s, stroke-width 0.35s",
        animation: enter ? "quarvel-edge-draw 0.7s ease-out" : "none",
      }
    : {
        stroke: edge.color,
        strokeWidth: lit ? 4 : 3,
        opacity: lit ? 0.75 : 0.15,
        strokeDasharray: "1.5 7",
        strokeDashoffset: shape.dashOffset,
        transition: "opacity 0.35s, stroke-width 0.35s",
        animation: enter ? "quarvel-fade-in 0.35s" : "none",
      };
  return (
    <g data-edge={edge.key} data-lit={lit}>
      {!edge.below && (
        <filter
          id={glowId}
          filterUnits="userSpaceOnUse"
          x={left - GLOW_ROOM}
          y={top - GLOW_ROOM}
          width={right - left + 2 * GLOW_ROOM}
          height={bottom - top + 2 * GLOW_ROOM}
        >
          <feGaussianBlur in="SourceGraphic" stdDeviation="3.4" result="blur" />
          <feMerge>
            <feMergeNode in="blur" />
            <feMergeNode in="SourceGraphic" />
          </feMerge>
        </filter>
      )}
      <path
        d={shape.d}
        fill="none"
        strokeLinecap="round"
        filter={edge.below ? undefined : `url(#${glowId})`}
        style={glow}
      />
      <path d={shape.d} fill="none" strokeLinecap="round" pathLength={edge.solid ? 1 : undefined} style={line} />
    </g>
  );
}, sameEdgeProps);

/** The reach moving hands every edge a new shape: only a shape that differs draws the edge again. */
function sameEdgeProps(a: EdgePathProps, b: EdgePathProps): boolean {
  return (
    a.edge === b.edge &&
    a.lit === b.lit &&
    a.enter === b.enter &&
    a.shape.d === b.shape.d &&
    a.shape.dashOffset === b.shape.dashOffset &&
    a.shape.box.every((value, i) => value === b.shape.box[i])
  );
}

/** Rows beyond the viewport above and below that are drawn too; the reach moves in steps of this many rows. */
const REACH_MARGIN_ROWS = 10;
/** Pixels beyond the viewport on either side whose lanes and edges are drawn; the reach moves in such steps. */
const REACH_MARGIN_X = 320;

/** The part of the canvas that is drawn: rows `first` to `last`, both included, and the columns from `left` to `right`. */
interface Reach {
  first: number;
  last: number;
  left: number;
  right: number;
}

/**
 * The part of the canvas in view, plus a margin, measured again with every graph (a new answer can move the canvas:
 * the legend above it wraps differently, or shorten it under the viewport). Its last row is the one at the end of
 * the rows in reach, so one row more than those is drawn.
 */
function useReach(
  canvasRef: RefObject<HTMLDivElement | null>,
  graph: CommitGraph,
  laneScroll: number,
  laneAreaWidth: number,
): Reach {
  const { first, end } = useWindowedRows(canvasRef, {
    rowHeight: GRAPH_ROW_HEIGHT,
    overscan: REACH_MARGIN_ROWS,
    remeasure: graph,
  });
  // The columns: the lane area's part of the lanes, and a margin, in steps of that margin.
  const left = Math.floor((laneScroll - REACH_MARGIN_X) / REACH_MARGIN_X) * REACH_MARGIN_X;
  const right = Math.ceil((laneScroll + laneAreaWidth + REACH_MARGIN_X) / REACH_MARGIN_X) * REACH_MARGIN_X;
  return useMemo(() => ({ first, last: end, left, right }), [first, end, left, right]);
}

/** The width of `element`'s box, followed as it changes; before it has one (or where nothing is laid out), the window's. */
function useWidthOf(element: HTMLElement | null): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    if (element === null) return;
    const read = () => setWidth(element.clientWidth);
    read();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(read);
    observer.observe(element);
    return () => observer.disconnect();
  }, [element]);
  return width > 0 ? width : window.innerWidth;
}

/** Pixels one line of a wheel scrolls by, for wheels that count in lines. */
const WHEEL_LINE_PX = 16;

/**
 * How far the lanes are scrolled within the lane area (0 when they all fit), and the function that scrolls them.
 * A sideways wheel (or a wheel with Shift held) over the canvas scrolls the lanes; the rows never scroll sideways.
 */
function useLaneScroll(
  canvasRef: RefObject<HTMLDivElement | null>,
  geometry: GraphGeometry,
): [number, (to: number) => void] {
  const [wanted, setWanted] = useState(0);
  const limit = Math.max(0, geometry.lanesWidth - geometry.laneAreaWidth);
  const scroll = Math.min(Math.max(0, wanted), limit);
  const held = useRef({ scroll, limit, page: geometry.laneAreaWidth });
  useEffect(() => {
    held.current = { scroll, limit, page: geometry.laneAreaWidth };
  });
  const scrollTo = useCallback((to: number) => {
    setWanted(Math.min(Math.max(0, Math.round(to)), held.current.limit));
  }, []);
  useEffect(() => {
    const canvas = canvasRef.current;
    if (canvas === null) return;
    const onWheel = (event: WheelEvent) => {
      const { scroll: now, limit: most, page } = held.current;
      const sideways = event.deltaX !== 0 ? event.deltaX : event.shiftKey ? event.deltaY : 0;
      if (sideways === 0 || most === 0) return;
      const unit = event.deltaMode === 1 ? WHEEL_LINE_PX : event.deltaMode === 2 ? page : 1;
      const next = Math.min(Math.max(0, now + sideways * unit), most);
      if (next === now) return;
      event.preventDefault();
      scrollTo(next);
    };
    canvas.addEventListener("wheel", onWheel, { passive: false });
    return () => canvas.removeEventListener("wheel", onWheel);
  }, [canvasRef, scrollTo]);
  return [scroll, scrollTo];
}

/**
 * The lane area's own scroll bar, under the lane area and held at the bottom of the viewport while the rows fill
 * it, so the lanes past the area's width can be reached from wherever the history is scrolled to.
 */
function LaneScrollBar({
  laneAreaWidth,
  lanesWidth,
  laneScroll,
  onScroll,
}: {
  laneAreaWidth: number;
  lanesWidth: number;
  laneScroll: number;
  onScroll: (to: number) => void;
}) {
  const bar = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (bar.current !== null && bar.current.scrollLeft !== laneScroll) bar.current.scrollLeft = laneScroll;
  }, [laneScroll]);
  return (
    <div
      ref={bar}
      data-lane-scroll=""
      aria-hidden="true"
      style={{ ...laneScrollBarStyle, width: laneAreaWidth }}
      onScroll={(event) => onScroll(event.currentTarget.scrollLeft)}
    >
      <div style={{ width: lanesWidth, height: 1 }} />
    </div>
  );
}

/**
 * Dots that run along every lit pushed edge from child to parent while a commit is traced, over the edges in
 * reach only: nobody sees the others, and thousands of running dots would cost every frame.
 */
function TravellingDots({ edges, highlight }: { edges: EdgeModel[]; highlight: ReadonlySet<string> }) {
  return (
    <g data-travelling-dots="">
      {edges.map((edge) => {
        // A line to a parent below the rows leads to no node: nothing runs along it.
        if (!edge.solid || edge.below || !highlight.has(edge.from) || !highlight.has(edge.to)) return null;
        const period = 2.3 + edge.jitter;
        return (
          <g key={edge.key}>
            <circle r={1.6 + 1.3 * edge.jitter} style={{ fill: "#fff" }} opacity={0.85}>
              <animateMotion dur={`${period}s`} repeatCount="indefinite" path={edge.d} />
            </circle>
            <circle r={1.6} style={{ fill: edge.color }} opacity={0.9}>
              <animateMotion dur={`${period}s`} begin={`${-period / 2}s`} repeatCount="indefinite" path={edge.d} />
            </circle>
          </g>
        );
      })}
    </g>
  );
}

// ---- Rows ---------------------------------------------------------------------------------------------------

interface GraphRowProps {
  commit: GraphCommit;
  width: number;
  textX: number;
  textWidth: number;
  laneAreaWidth: number;
  /** How far the lanes are scrolled within the lane area. */
  laneScroll: number;
  lit: boolean;
  focused: boolean;
  actionable: boolean;
  /** Show the "click for reset / revert" hint. */
  hinted: boolean;
  popupOpen: boolean;
  /** The commit is new in this answer: the row grows in. */
  arriving: boolean;
  /** Chips that arrived from another commit, with their vertical offset in pixels. */
  chipShifts: Map<string, number> | undefined;
  /** The commit stood on another row in the previous answer. */
  move: RowMove | undefined;
  /** The row is the graph's one stop in the tab order. */
  tabStop: boolean;
  /** Mounted out of the rows' flow (the keyboard holds it beyond the reach): its top on the canvas. */
  placedTop: number | undefined;
}

/** Two answers often carry equal commits as new objects: compare what a row draws, not object identity. */
function sameCommitLook(a: GraphCommit, b: GraphCommit): boolean {
  if (a === b) return true;
  return (
    a.hash === b.hash &&
    a.row === b.row &&
    a.lane === b.lane &&
    a.onRemote === b.onRemote &&
    a.message === b.message &&
    a.author === b.author &&
    a.date === b.date &&
    a.parents.length > 1 === b.parents.length > 1 &&
    a.refs.length === b.refs.length &&
    a.refs.every((ref, i) => ref === b.refs[i])
  );
}

function sameRowProps(a: GraphRowProps, b: GraphRowProps): boolean {
  return (
    a.width === b.width &&
    a.textX === b.textX &&
    a.textWidth === b.textWidth &&
    a.laneScroll === b.laneScroll &&
    a.laneAreaWidth === b.laneAreaWidth &&
    a.arriving === b.arriving &&
    a.lit === b.lit &&
    a.focused === b.focused &&
    a.actionable === b.actionable &&
    a.hinted === b.hinted &&
    a.popupOpen === b.popupOpen &&
    a.chipShifts === b.chipShifts &&
    a.move === b.move &&
    a.tabStop === b.tabStop &&
    a.placedTop === b.placedTop &&
    sameCommitLook(a.commit, b.commit)
  );
}

const GraphRow = memo(function GraphRow({
  commit,
  width,
  textX,
  textWidth,
  laneAreaWidth,
  laneScroll,
  lit,
  focused,
  actionable,
  hinted,
  popupOpen,
  arriving,
  chipShifts,
  move,
  tabStop,
  placedTop,
}: GraphRowProps) {
  const color = laneColor(commit.lane);
  const merge = commit.parents.length >= 2;
  const shownRefs = commit.refs.slice(0, GRAPH_ROW_REF_LIMIT);
  const hiddenRefs = commit.refs.slice(GRAPH_ROW_REF_LIMIT);
  const author = commit.author.trim();
  const initial = author.length > 0 ? Array.from(author)[0]!.toUpperCase() : "?";
  const nodeSize = merge ? GRAPH_MERGE_NODE_SIZE : GRAPH_NODE_RADIUS * 2;
  const nodeLeft = laneX(commit.lane) - nodeSize / 2 - laneScroll;

  // Rows stand in normal flow, one 60-pixel band after the other (a commit's row is its place in the list), so
  // thousands of them add no positioned layers; only the row whose popup is open is positioned, to lift it.
  const style: CSSProperties = {
    ...rowStyle,
    width,
    background: focused ? `color-mix(in srgb, ${color} 10%, transparent)` : "transparent",
    cursor: actionable ? "pointer" : "default",
  };
  if (popupOpen) Object.assign(style, { position: "relative", zIndex: 2 });
  if (placedTop !== undefined) Object.assign(style, { position: "absolute", left: 0, top: placedTop });
  if (move) {
    // A commit that moved to another row springs in from where it stood.
    Object.assign(style, {
      "--quarvel-move-dy": `${move.dy}px`,
      animation: `quarvel-row-move-${move.generation % 2} ${rowSpring.duration}s ${rowSpring.easing}`,
    });
  } else if (arriving) {
    style.animation = "quarvel-row-in 0.2s";
  }

  return (
    <div data-row-hash={commit.hash} data-focus={focused ? "" : undefined} tabIndex={tabStop ? 0 : -1} style={style}>
      <div style={nodeCell(laneAreaWidth, textX, nodeLeft < 0 || nodeLeft + nodeSize > laneAreaWidth)}>
        <div
          data-node={merge ? "merge" : "plain"}
          title={commit.onRemote ? commit.hash : `${commit.hash} (not pushed yet)`}
          style={{
            ...nodeStyle(color, merge, commit.onRemote, lit, true),
            marginLeft: nodeLeft,
            marginTop: GRAPH_TOP_PADDING - nodeSize / 2,
          }}
        />
      </div>
      <div style={{ ...textColumnStyle, width: textWidth, opacity: lit ? 1 : 0.35 }}>
        <div style={firstLineStyle}>
          {shownRefs.map((ref) => (
            <RefChip key={ref} decoration={ref} color={color} shift={chipShifts?.get(ref)} />
          ))}
          {hiddenRefs.length > 0 && (
            <span style={moreChipStyle} title={hiddenRefs.map((ref) => refLabel(ref).label).join(", ")}>
              +{hiddenRefs.length}
            </span>
          )}
          <span style={subjectStyle} title={commit.message}>
            {commit.message}
          </span>
        </div>
        <div style={secondLineStyle}>
          <span
            style={{ ...badgeStyle, background: `color-mix(in srgb, ${color} 75%, var(--text-muted))` }}
            aria-hidden="true"
          >
            {initial}
          </span>
          <span style={{ fontFamily: "ui-monospace, monospace" }}>{shortHash(commit.hash)}</span>
          <span>·</span>
          <span style={ellipsisStyle}>{commit.author}</span>
          <span>·</span>
          <span style={{ whiteSpace: "nowrap" }}>{commit.date}</span>
          {hinted && (
            <span style={{ ...hintOnRowStyle, color }} data-row-hint="">
              · click for reset / revert
            </span>
          )}
        </div>
      </div>
      {popupOpen && <ActionPopup left={textX} />}
    </div>
  );
}, sameRowProps);

function RefChip({ decoration, color, shift }: { decoration: string; color: string; shift: number | undefined }) {
  const { label, head } = refLabel(decoration);
  const style: CSSProperties = {
    ...chipStyle,
    color: head ? "#fff" : color,
    background: head ? color : `color-mix(in srgb, ${color} 16%, var(--surface-1))`,
    border: `1px solid color-mix(in srgb, ${color} 45%, transparent)`,
    boxShadow: `0 0 6px color-mix(in srgb, ${color} 35%, transparent)`,
  };
  if (shift !== undefined) {
    Object.assign(style, {
      "--quarvel-glide-dy": `${shift}px`,
      animation: `quarvel-chip-glide ${chipSpring.duration}s ${chipSpring.easing}`,
    });
  }
  return (
    <span style={style} data-ref={decoration} data-head-chip={head ? "" : undefined}>
      {label}
    </span>
  );
}

/** The HEAD ring's round: scale 1 to 1.6 and back while its opacity goes 0.55 to 0 and back, eased in and out. */
const RING_LOOP = {
  periodMs: 2200,
  // Twenty samples a second: the ring grows by under half a pixel between two of them.
  stepMs: 50,
  asAttributes: true,
  frame: (phase: number) => ({
    transform: `scale(${keyframesAt(phase, [1, 1.6, 1]).toFixed(3)})`,
    opacity: keyframesAt(phase, [0.55, 0, 0.55]).toFixed(3),
  }),
};
const RING_STILL = { transform: "scale(1)", opacity: "0.6" };

/**
 * The pulsing ring around HEAD's node, drawn in the vector layer under the rows (animating an element among the
 * rows made the whole canvas work again on every frame), and on a timer rather than every frame: see steppedLoop.
 */
function HeadRing({ commit, moving }: { commit: GraphCommit; moving: boolean }) {
  const ring = useRef<SVGCircleElement>(null);
  useSteppedLoop(ring, moving, RING_LOOP, RING_STILL);
  return (
    <g
      data-head-ring={commit.hash}
      data-moving={moving ? "" : undefined}
      transform={`translate(${laneX(commit.lane)} ${commit.row * GRAPH_ROW_HEIGHT + GRAPH_TOP_PADDING})`}
    >
      <circle ref={ring} r={11.5} fill="none" strokeWidth={2} style={{ stroke: laneColor(commit.lane) }} />
    </g>
  );
}

function ActionPopup({ left }: { left: number }) {
  return (
    <motion.div
      data-commit-popup=""
      style={{ ...popupStyle, left }}
      initial={{ opacity: 0, y: -4, scale: 0.97 }}
      animate={{ opacity: 1, y: 0, scale: 1 }}
      transition={{ duration: 0.12 }}
    >
      <button type="button" data-commit-action="reset" style={popupButtonStyle}>
        reset to here
      </button>
      <button type="button" data-commit-action="revert" style={popupButtonStyle}>
        revert to here
      </button>
      <div style={popupNoteStyle}>{POPUP_NOTE}</div>
    </motion.div>
  );
}

/** A row whose commit left the window, shrinking away where it stood. It takes no pointer. */
function LeavingRow({
  commit,
  laneAreaWidth,
  laneScroll,
}: {
  commit: GraphCommit;
  laneAreaWidth: number;
  laneScroll: number;
}) {
  const merge = commit.parents.length >= 2;
  const size = merge ? GRAPH_MERGE_NODE_SIZE : GRAPH_NODE_RADIUS * 2;
  return (
    <div
      aria-hidden="true"
      data-leaving-row=""
      style={{
        position: "absolute",
        left: 0,
        top: commit.row * GRAPH_ROW_HEIGHT,
        width: laneAreaWidth,
        height: GRAPH_ROW_HEIGHT,
        overflow: "clip",
        pointerEvents: "none",
        animation: "quarvel-row-out 0.2s forwards",
      }}
    >
      <div
        style={{
          ...nodeStyle(laneColor(commit.lane), merge, commit.onRemote, true, false),
          position: "absolute",
          left: laneX(commit.lane) - size / 2 - laneScroll,
          top: GRAPH_TOP_PADDING - size / 2,
        }}
      />
    </div>
  );
}

// ---- Styles -------------------------------------------------------------------------------------------------

const graphKeyframes = `
@keyframes quarvel-row-in { from { opacity: 0; transform: scale(0.4); } }
@keyframes quarvel-row-out { to { opacity: 0; transform: scale(0.4); } }
@keyframes quarvel-fade-in { from { opacity: 0; } }
@keyframes quarvel-fade-out { to { opacity: 0; } }
@keyframes quarvel-edge-draw { from { stroke-dashoffset: 1; } to { stroke-dashoffset: 0; } }
@keyframes quarvel-row-move-0 { from { transform: translateY(var(--quarvel-move-dy, 0)); } }
@keyframes quarvel-row-move-1 { from { transform: translateY(var(--quarvel-move-dy, 0)); } }
@keyframes quarvel-chip-glide { from { transform: translateY(var(--quarvel-glide-dy, 0)); } }
`;

/** `glow`: the highlight and the blurred glow of a pushed node (a leaving row shrinks away without them). */
function nodeStyle(color: string, merge: boolean, onRemote: boolean, lit: boolean, glow: boolean): CSSProperties {
  const size = merge ? GRAPH_MERGE_NODE_SIZE : GRAPH_NODE_RADIUS * 2;
  const scale = lit ? 1 : 0.88;
  const shadow = merge
    ? `0 0 0 2px ${color}, 0 0 14px 3px color-mix(in srgb, ${color} 65%, transparent)`
    : `0 0 10px 2px color-mix(in srgb, ${color} 55%, transparent)`;
  const fill: CSSProperties = onRemote
    ? {
        background: glow
          ? `radial-gradient(circle at 32% 30%, color-mix(in srgb, ${color} 45%, white), ${color})`
          : color,
        border: "2px solid var(--surface-0)",
        boxShadow: glow ? shadow : merge ? `0 0 0 2px ${color}` : undefined,
      }
    : { background: "var(--surface-0)", border: `2px dashed ${color}` };
  return {
    width: size,
    height: size,
    borderRadius: merge ? 4 : "50%",
    // A lit plain node has no transform at all, which keeps thousands of rows cheap to paint.
    transform: merge ? `rotate(45deg) scale(${scale})` : lit ? "none" : `scale(${scale})`,
    opacity: lit ? 1 : 0.28,
    transition: "opacity 0.15s, transform 0.15s",
    ...fill,
  };
}

const viewStyle: CSSProperties = { position: "relative" };

const emptyStyle: CSSProperties = {
  padding: "40px 16px",
  textAlign: "center",
  color: "var(--text-muted)",
};

const headerStyle: CSSProperties = { display: "flex", flexDirection: "column", gap: 8, marginBottom: 14 };

const hintStyle: CSSProperties = { fontSize: 12, color: "var(--text-muted)" };

const legendRowStyle: CSSProperties = { display: "flex", flexWrap: "wrap", alignItems: "center", gap: 16 };

const statusItemStyle: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  gap: 6,
  fontSize: 11.5,
  color: "var(--text-muted)",
};

const remoteDotStyle: CSSProperties = {
  width: 9,
  height: 9,
  borderRadius: "50%",
  background: "var(--lane-1)",
  boxShadow: "0 0 6px 1px color-mix(in srgb, var(--lane-1) 55%, transparent)",
};

const localDotStyle: CSSProperties = {
  width: 9,
  height: 9,
  borderRadius: "50%",
  border: "1.5px dashed var(--lane-1)",
};

function legendChipStyle(label: LegendLabel): CSSProperties {
  return {
    ...legendChipBaseStyle,
    color: label.head ? "#fff" : label.color,
    background: label.head ? label.color : `color-mix(in srgb, ${label.color} 12%, var(--surface-1))`,
    border: `1px solid color-mix(in srgb, ${label.color} ${label.head ? 70 : 40}%, transparent)`,
  };
}

const legendChipBaseStyle: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  gap: 5,
  padding: "2px 8px",
  borderRadius: 999,
  fontSize: 10.5,
  fontWeight: 600,
  whiteSpace: "nowrap",
};

const legendDotStyle: CSSProperties = { width: 5, height: 5, borderRadius: "50%", flexShrink: 0 };

const moreLegendChipStyle: CSSProperties = {
  ...legendChipBaseStyle,
  color: "var(--text-muted)",
  background: "var(--surface-2)",
  border: "1px solid var(--border)",
};

// Under the rows, which stand in normal flow: the canvas isolates, so the layer stays above what lies behind it.
// The lane area clips the layer at its width (a glow may still spread past its top and bottom).
const laneAreaStyle: CSSProperties = {
  position: "absolute",
  left: 0,
  top: 0,
  zIndex: -1,
  overflowX: "clip",
  overflowY: "visible",
  pointerEvents: "none",
};

const svgStyle: CSSProperties = {
  position: "absolute",
  left: 0,
  top: 0,
  overflow: "visible",
  pointerEvents: "none",
};

/**
 * The node's cell: the lane area, then the gap before the text column. A node that lies partly past the lane
 * area's edges is cut off there with its lanes; the others keep their glow whole.
 */
function nodeCell(laneAreaWidth: number, textX: number, cut: boolean): CSSProperties {
  return {
    flexShrink: 0,
    width: laneAreaWidth,
    marginRight: textX - laneAreaWidth,
    overflow: cut ? "clip" : undefined,
  };
}

const laneScrollBarStyle: CSSProperties = {
  position: "sticky",
  bottom: 0,
  zIndex: 1,
  height: 12,
  overflowX: "auto",
  overflowY: "hidden",
  background: "var(--surface-0)",
};

const rowStyle: CSSProperties = {
  display: "flex",
  height: GRAPH_ROW_HEIGHT,
  borderRadius: 8,
  transition: "background-color 0.15s",
};

// Clipping with "clip", not "hidden": it cannot scroll, so it needs no layer of its own.
const textColumnStyle: CSSProperties = {
  flexShrink: 0,
  marginTop: 6,
  height: GRAPH_ROW_HEIGHT - 6,
  lineHeight: 1.35,
  overflow: "clip",
  transition: "opacity 0.15s",
};

const firstLineStyle: CSSProperties = {
  display: "flex",
  alignItems: "baseline",
  gap: 4,
  fontSize: 13,
  whiteSpace: "nowrap",
};

const chipStyle: CSSProperties = {
  padding: "1px 7px",
  borderRadius: 999,
  fontSize: 10,
  fontWeight: 700,
  whiteSpace: "nowrap",
  flexShrink: 0,
};

const moreChipStyle: CSSProperties = {
  ...chipStyle,
  color: "var(--text-muted)",
  background: "var(--surface-2)",
  border: "1px solid var(--border)",
};

const subjectStyle: CSSProperties = {
  marginLeft: 2,
  fontWeight: 500,
  flex: "1 1 auto",
  minWidth: 0,
  overflow: "clip",
  textOverflow: "ellipsis",
  whiteSpace: "nowrap",
};

const secondLineStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 5,
  marginTop: 2,
  fontSize: 11,
  color: "var(--text-muted)",
  whiteSpace: "nowrap",
};

const badgeStyle: CSSProperties = {
  width: 14,
  height: 14,
  borderRadius: "50%",
  flexShrink: 0,
  display: "inline-flex",
  alignItems: "center",
  justifyContent: "center",
  color: "#fff",
  fontSize: 9,
  fontWeight: 700,
  lineHeight: 1,
};

const ellipsisStyle: CSSProperties = { minWidth: 0, overflow: "clip", textOverflow: "ellipsis" };

const hintOnRowStyle: CSSProperties = { fontWeight: 600, animation: "quarvel-fade-in 0.15s" };

const popupStyle: CSSProperties = {
  position: "absolute",
  top: 56,
  width: 260,
  borderRadius: 10,
  border: "1px solid var(--border)",
  background: "var(--surface-1)",
  boxShadow: "0 16px 36px rgba(0,0,0,0.4)",
  padding: 8,
  cursor: "default",
};

const popupButtonStyle: CSSProperties = {
  display: "block",
  width: "100%",
  textAlign: "left",
  border: "none",
  background: "none",
  padding: "6px 8px",
  borderRadius: 6,
  fontSize: 12.5,
  fontWeight: 600,
  color: "var(--text-primary)",
  cursor: "pointer",
};

const popupNoteStyle: CSSProperties = {
  fontSize: 10.5,
  color: "var(--text-muted)",
  padding: "6px 8px 2px",
  lineHeight: 1.45,
};

const footerStyle: CSSProperties = {
  textAlign: "center",
  padding: "14px 0",
  fontSize: 12,
  color: "var(--text-muted)",
};
