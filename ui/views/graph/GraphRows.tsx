// The graph's rows: a commit's node, ref chips and texts, the ring on HEAD, the reset/revert menu, and a row on
// its way out.
import { motion } from "motion/react";
import { memo, useRef, type CSSProperties } from "react";
import type { GraphCommit } from "../../commands/records";
import { shortHash } from "../shared/commits";
import { keyframesAt, useSteppedLoop } from "../shared/steppedLoop";
import {
  GRAPH_MERGE_NODE_SIZE,
  GRAPH_NODE_RADIUS,
  GRAPH_ROW_HEIGHT,
  GRAPH_ROW_REF_LIMIT,
  GRAPH_TOP_PADDING,
  laneColor,
  laneX,
  refLabel,
} from "./graphModel";
import { type RowMove } from "./useGraphTransitions";
import { springTiming } from "./springEasing";
import {
  nodeStyle,
  nodeCell,
  rowStyle,
  textColumnStyle,
  firstLineStyle,
  chipStyle,
  moreChipStyle,
  subjectStyle,
  secondLineStyle,
  commitFactsStyle,
  keptFactStyle,
  badgeStyle,
  ellipsisStyle,
  hintOnRowStyle,
  POPUP_WIDTH,
  popupStyle,
  popupButtonStyle,
  popupNoteStyle,
} from "./graphStyles";

const POPUP_NOTE =
  "reset rewrites history, only safe for commits still local. revert is always safe, even if pushed, since it adds a new commit instead of erasing anything.";

const graphemes = new Intl.Segmenter(undefined, { granularity: "grapheme" });

/** The first character of `text` as a reader sees it: a letter with its accents, a whole flag or emoji. */
function firstCharacter(text: string): string {
  const first = graphemes.segment(text)[Symbol.iterator]().next();
  return first.done === true ? "" : first.value.segment;
}

const rowSpring = springTiming(400, 32);
const chipSpring = springTiming(340, 22);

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

export const GraphRow = memo(function GraphRow({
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
  const initial = author.length > 0 ? firstCharacter(author).toUpperCase() : "?";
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
          <span style={subjectStyle} title={commit.message} dir="auto">
            {commit.message}
          </span>
        </div>
        <div style={secondLineStyle}>
          <span style={commitFactsStyle}>
            <span
              style={{ ...badgeStyle, background: `color-mix(in srgb, ${color} 75%, var(--text-muted))` }}
              aria-hidden="true"
            >
              {initial}
            </span>
            <span style={{ ...keptFactStyle, fontFamily: "ui-monospace, monospace" }}>{shortHash(commit.hash)}</span>
            <span style={keptFactStyle}>·</span>
            {/* A name written right to left takes that direction, so that when it has no room its end gives way. */}
            <span style={ellipsisStyle} dir="auto">
              {commit.author}
            </span>
            <span style={keptFactStyle}>·</span>
            <span style={keptFactStyle}>{commit.date}</span>
          </span>
          {hinted && (
            <span style={{ ...hintOnRowStyle, color }} data-row-hint="">
              · click for reset / revert
            </span>
          )}
        </div>
      </div>
      {popupOpen && <ActionPopup left={popupLeft(textX, width)} />}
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
export function HeadRing({ commit, moving }: { commit: GraphCommit; moving: boolean }) {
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

/**
 * Where a commit's menu stands in its row: under the row's text, moved left as far as it takes for the whole menu
 * to stay within the row, so that a narrow window's side panel never covers part of it.
 */
export function popupLeft(textX: number, rowWidth: number): number {
  return Math.max(0, Math.min(textX, rowWidth - POPUP_WIDTH));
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
export function LeavingRow({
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
