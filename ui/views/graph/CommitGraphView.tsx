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
import {
  memo,
  useCallback,
  useDeferredValue,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type RefObject,
} from "react";
import type { CommitGraph } from "../../commands/records";
import { isHeadCommit } from "../shared/commits";
import { useLoopingMotion } from "../shared/useLoopingMotion";
import { useWindowedRows } from "../shared/useWindowedRows";
import type { CommitAction, CommitActionContext } from "./commitAction";
import {
  GRAPH_LEGEND_REF_LIMIT,
  GRAPH_ROW_HEIGHT,
  GRAPH_LANE_WIDTH,
  ancestry,
  buildActionContext,
  edgeWithin,
  edgesInRows,
  graphGeometry,
  highlightSet,
  indexGraphAfter,
  isActionable,
  laneColor,
  laneX,
  type EdgeModel,
  type GraphGeometry,
  type LegendLabel,
  type NextIndex,
} from "./graphModel";
import { useGraphKeyboard } from "./useGraphKeyboard";
import { useGraphTransitions } from "./useGraphTransitions";
import { ENTRY_MS, EdgePath, TravellingDots } from "./GraphEdges";
import { GraphRow, HeadRing, LeavingRow } from "./GraphRows";
import {
  graphKeyframes,
  viewStyle,
  emptyStyle,
  headerStyle,
  hintStyle,
  legendRowStyle,
  statusItemStyle,
  remoteDotStyle,
  localDotStyle,
  legendChipStyle,
  legendDotStyle,
  moreLegendChipStyle,
  laneAreaStyle,
  svgStyle,
  laneScrollBarStyle,
  footerStyle,
} from "./graphStyles";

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
export function CommitGraphView({
  graph,
  pulseHash = null,
  hasMore = false,
  loadingMore = false,
  onLoadMore,
  onCommitAction,
}: CommitGraphViewProps) {
  const { index, comingIn, appendedTo } = useGraphIndex(graph);
  const headAncestry = useMemo(() => ancestry(index, index.headHash), [index]);
  const headCommits = useMemo(() => graph.commits.filter(isHeadCommit), [graph]);
  const showStatusLegend = useMemo(() => graph.commits.some((commit) => !commit.onRemote), [graph]);
  const transitions = useGraphTransitions(graph, index, appendedTo);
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
function useGraphIndex(graph: CommitGraph): NextIndex {
  const [held, setHeld] = useState(() => ({ graph, ...indexGraphAfter(graph) }));
  if (held.graph === graph) return held;
  const next = { graph, ...indexGraphAfter(graph, held.index) };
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
