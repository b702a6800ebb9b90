// The small pictures of the explanation panel: what moved where in one successful action. A pull or a push is
// a flow of dots between two boxes, a branch switch or creation a pill moving to another, a revert a stack of
// struck-through commits under a new one, an undo a pill stepping back. Every label here may come from the
// repository (branch names, stash messages), so it is only ever drawn as text.
import { motion } from "motion/react";
import { useId, useRef, useState, type CSSProperties, type ReactNode } from "react";
import type { ActionKind } from "./catalogue";
import { useSteppedLoop, type LoopFrame } from "../views/shared/steppedLoop";
import { useLoopingMotion } from "../views/shared/useLoopingMotion";

export const DIAGRAM_WIDTH = 232;
export const DIAGRAM_HEIGHT = 104;
export const DIAGRAM_BOX_WIDTH = 82;
export const DIAGRAM_BOX_HEIGHT = 54;
export const DIAGRAM_MAX_DOTS = 5;
export const LABEL_MAX_CHARS = 13;

const DOT_TRIP_S = 1.5;
const REVERT_MAX_LINES = 4;
const REVERT_TARGET_MAX_CHARS = 24;
const PILL_SLOT_WIDTH = 92;
const POP_SPRING = { type: "spring", stiffness: 380, damping: 20 } as const;
const MONO = "ui-monospace, monospace";

const RIGHT_BOX_X = DIAGRAM_WIDTH - DIAGRAM_BOX_WIDTH;
const BOX_Y = (DIAGRAM_HEIGHT - DIAGRAM_BOX_HEIGHT) / 2;
const TRACK_Y = DIAGRAM_HEIGHT / 2;

/**
 * The text itself when it has at most `limit` characters, else its first `limit` − 1 characters and "…", so
 * the result is `limit` characters long. Characters are counted as code points: a cut never splits one.
 */
export function truncateLabel(text: string, limit: number = LABEL_MAX_CHARS): string {
  const chars = Array.from(text);
  if (chars.length <= limit) return text;
  return chars.slice(0, Math.max(0, limit - 1)).join("") + "\u2026";
}

function fileCount(n: number): string {
  return `${n} file${n === 1 ? "" : "s"}`;
}

function mix(color: string, percent: number, over: string): string {
  return `color-mix(in srgb, ${color} ${percent}%, ${over})`;
}

// ---- Icons: 15 px line drawings on a 24-unit square ---------------------------------------------------------

export type DiagramIcon = "branch" | "cloud" | "file" | "archive";

function Icon({ icon, color }: { icon: DiagramIcon; color: string }) {
  return (
    <svg
      width={15}
      height={15}
      viewBox="0 0 24 24"
      fill="none"
      stroke={color}
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      data-icon={icon}
    >
      {icon === "branch" && (
        <>
          <circle cx="6" cy="5" r="2.2" />
          <circle cx="6" cy="19" r="2.2" />
          <circle cx="18" cy="7" r="2.2" />
          <path d="M6 7.2v9.6" />
          <path d="M18 9.2c0 4-4 5.3-10.3-2.7" />
        </>
      )}
      {icon === "cloud" && <path d="M7 18h10.5a4 4 0 0 0 .6-7.95A6 6 0 0 0 6.6 9.1 4.5 4.5 0 0 0 7 18z" />}
      {icon === "file" && (
        <>
          <path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z" />
          <path d="M14 3v5h5" />
        </>
      )}
      {icon === "archive" && (
        <>
          <rect x="3" y="4" width="18" height="5" rx="1" />
          <path d="M5 9v10a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1V9" />
          <path d="M10 13h4" />
        </>
      )}
    </svg>
  );
}

function Arrow({ direction, color }: { direction: "right" | "left"; color: string }) {
  // Drawn pointing right; the left one is the same arrow mirrored.
  return (
    <svg
      width={32}
      height={16}
      viewBox="0 0 32 16"
      fill="none"
      stroke={color}
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      data-arrow={direction}
      style={{ flexShrink: 0, transform: direction === "left" ? "scaleX(-1)" : undefined }}
    >
      <path d="M3 8h24" strokeDasharray="3 3" />
      <path d="M23 3l6 5-6 5" />
    </svg>
  );
}

// ---- Flow diagram -------------------------------------------------------------------------------------------

export interface DiagramBoxProps {
  x: number;
  icon: DiagramIcon;
  title: string;
  sublabel: string;
  color: string;
  highlight: boolean;
}

export function DiagramBox({ x, icon, title, sublabel, color, highlight }: DiagramBoxProps) {
  const style: CSSProperties = {
    position: "absolute",
    left: x,
    top: BOX_Y,
    width: DIAGRAM_BOX_WIDTH,
    height: DIAGRAM_BOX_HEIGHT,
    borderRadius: 12,
    border: `1px solid ${mix(color, highlight ? 45 : 22, "var(--border)")}`,
    background: mix(color, highlight ? 10 : 4, "var(--surface-1)"),
    display: "flex",
    flexDirection: "column",
    alignItems: "center",
    justifyContent: "center",
    gap: 3,
    padding: "0 5px",
  };
  return (
    <div style={style} data-box={title} data-highlight={highlight ? "true" : "false"}>
      <Icon icon={icon} color={color} />
      <div
        style={{
          fontSize: 9,
          fontWeight: 700,
          color: "var(--text-primary)",
          textTransform: "uppercase",
          letterSpacing: 0.3,
          lineHeight: 1.1,
          textAlign: "center",
        }}
      >
        {title}
      </div>
      <div
        style={{
          fontSize: 9,
          fontFamily: MONO,
          color: "var(--text-muted)",
          maxWidth: "100%",
          whiteSpace: "nowrap",
          overflow: "hidden",
          textOverflow: "ellipsis",
          lineHeight: 1.2,
        }}
      >
        {sublabel}
      </div>
    </div>
  );
}

export interface FlowBox {
  icon: DiagramIcon;
  title: string;
  sublabel: string;
  color: string;
}

export interface FlowDiagramProps {
  left: FlowBox;
  right: FlowBox;
  direction: "leftToRight" | "rightToLeft";
  count: number;
}

export function FlowDiagram({ left, right, direction, count }: FlowDiagramProps) {
  const glowId = `flow-glow-${useId().replace(/[^A-Za-z0-9_-]/g, "")}`;
  const toRight = direction === "leftToRight";
  const startX = toRight ? DIAGRAM_BOX_WIDTH : RIGHT_BOX_X;
  const endX = toRight ? RIGHT_BOX_X : DIAGRAM_BOX_WIDTH;
  const dotColor = toRight ? left.color : right.color;
  const dots = count > 0 ? Math.min(Math.floor(count), DIAGRAM_MAX_DOTS) || 1 : 0;
  // The dots run only while the window is in use and motion is welcome; otherwise they wait spread along the track.
  const moving = useLoopingMotion();

  return (
    <div style={{ position: "relative", width: DIAGRAM_WIDTH, height: DIAGRAM_HEIGHT }} data-diagram="flow">
      <svg
        width={DIAGRAM_WIDTH}
        height={DIAGRAM_HEIGHT}
        viewBox={`0 0 ${DIAGRAM_WIDTH} ${DIAGRAM_HEIGHT}`}
        style={{ position: "absolute", left: 0, top: 0, overflow: "visible" }}
        aria-hidden="true"
      >
        <defs>
          <filter id={glowId} x="-200%" y="-200%" width="500%" height="500%">
            <feGaussianBlur stdDeviation={2.2} />
          </filter>
        </defs>
        <line
          x1={DIAGRAM_BOX_WIDTH}
          y1={TRACK_Y}
          x2={RIGHT_BOX_X}
          y2={TRACK_Y}
          stroke="var(--border)"
          strokeWidth={1.5}
          strokeDasharray="1 5"
        />
        {Array.from({ length: dots }, (_, i) => (
          <FlowDot
            key={i}
            index={i}
            // Each dot waits out its share of one trip, so the dots run evenly spaced, and shows only once it moves.
            delay={(i * DOT_TRIP_S) / dots}
            startX={startX}
            endX={endX}
            resting={startX + ((endX - startX) * (i + 0.5)) / dots}
            color={dotColor}
            glowId={glowId}
            moving={moving}
          />
        ))}
      </svg>
      {dots === 0 && (
        <div
          style={{
            position: "absolute",
            left: 0,
            right: 0,
            bottom: 2,
            textAlign: "center",
            fontSize: 9.5,
            color: "var(--text-muted)",
          }}
        >
          already in sync
        </div>
      )}
      <DiagramBox x={0} {...left} highlight={!toRight} />
      <DiagramBox x={RIGHT_BOX_X} {...right} highlight={toRight} />
    </div>
  );
}

interface FlowDotProps {
  index: number;
  /** Seconds from the diagram's start to the dot's first trip. */
  delay: number;
  startX: number;
  endX: number;
  /** Where the dot waits while the loops rest. */
  resting: number;
  color: string;
  glowId: string;
  moving: boolean;
}

/**
 * A dot and its glow travelling the track, one trip every DOT_TRIP_S, drawn twenty times a second (a step of
 * about two pixels) by moving their group rather than every frame (see steppedLoop).
 */
function FlowDot({ index, delay, startX, endX, resting, color, glowId, moving }: FlowDotProps) {
  const ref = useRef<SVGGElement>(null);
  const [start] = useState(() => performance.now() + delay * 1000);
  useSteppedLoop(
    ref,
    moving,
    {
      periodMs: DOT_TRIP_S * 1000,
      stepMs: 50,
      startMs: start,
      asAttributes: true,
      frame: (phase): LoopFrame =>
        performance.now() < start
          ? { opacity: "0" }
          : { opacity: "1", transform: `translate(${((endX - startX) * phase).toFixed(1)} 0)` },
    },
    { opacity: "1", transform: `translate(${(resting - startX).toFixed(1)} 0)` },
  );
  return (
    <g ref={ref} data-dot={index} opacity={0}>
      <circle cx={startX} cy={TRACK_Y} r={3.2} fill={color} filter={`url(#${glowId})`} />
      <circle cx={startX} cy={TRACK_Y} r={3.2} fill={color} />
    </g>
  );
}

// ---- Pills: branch move and undo ----------------------------------------------------------------------------

export interface LabelPillProps {
  label: string;
  color: string;
  muted: boolean;
}

export function LabelPill({ label, color, muted }: LabelPillProps) {
  const style: CSSProperties = {
    display: "block",
    borderRadius: 999,
    padding: "6px 10px",
    fontSize: 11,
    fontWeight: 700,
    textAlign: "center",
    whiteSpace: "nowrap",
    overflow: "hidden",
    textOverflow: "ellipsis",
    color: muted ? "var(--text-muted)" : color,
    background: muted ? "var(--surface-2)" : mix(color, 14, "var(--surface-1)"),
    border: `1px solid ${mix(color, muted ? 30 : 50, "transparent")}`,
  };
  return (
    <span style={style} data-pill={muted ? "muted" : "normal"}>
      {truncateLabel(label)}
    </span>
  );
}

function PillRow({ children }: { children: ReactNode }) {
  return (
    <div
      style={{
        width: DIAGRAM_WIDTH,
        height: DIAGRAM_HEIGHT,
        padding: "0 2px",
        display: "flex",
        alignItems: "center",
        justifyContent: "space-between",
      }}
    >
      {children}
    </div>
  );
}

const slotStyle: CSSProperties = { width: PILL_SLOT_WIDTH, flexShrink: 0 };

export interface BranchMoveDiagramProps {
  fromLabel: string;
  toLabel: string;
  isNew: boolean;
}

export function BranchMoveDiagram({ fromLabel, toLabel, isNew }: BranchMoveDiagramProps) {
  return (
    <div data-diagram="branchMove">
      <PillRow>
        <div style={slotStyle}>
          <LabelPill label={fromLabel} color="var(--text-muted)" muted />
        </div>
        <Arrow direction="right" color="var(--lane-1)" />
        <motion.div
          style={slotStyle}
          initial={isNew ? { scale: 0.3, opacity: 0 } : false}
          animate={{ scale: 1, opacity: 1 }}
          transition={POP_SPRING}
        >
          <LabelPill label={toLabel} color="var(--lane-1)" muted={false} />
        </motion.div>
      </PillRow>
    </div>
  );
}

export interface UndoDiagramProps {
  beforeLabel: string;
  afterLabel: string;
}

export function UndoDiagram({ beforeLabel, afterLabel }: UndoDiagramProps) {
  return (
    <div data-diagram="undo">
      <PillRow>
        <div style={{ ...slotStyle, opacity: 0.5 }}>
          <LabelPill label={beforeLabel} color="var(--text-muted)" muted />
        </div>
        <Arrow direction="left" color="var(--lane-3)" />
        <motion.div
          style={slotStyle}
          initial={{ scale: 0.85, opacity: 0 }}
          animate={{ scale: 1, opacity: 1 }}
          transition={POP_SPRING}
        >
          <LabelPill label={afterLabel} color="var(--lane-3)" muted={false} />
        </motion.div>
      </PillRow>
    </div>
  );
}

// ---- Revert -------------------------------------------------------------------------------------------------

export interface RevertDiagramProps {
  target: string;
  count: number;
}

export function RevertDiagram({ target, count }: RevertDiagramProps) {
  const total = Math.max(0, Math.floor(count));
  const shown = Math.min(total, REVERT_MAX_LINES);
  const small: CSSProperties = { fontSize: 10, color: "var(--text-muted)" };
  return (
    <div style={{ width: DIAGRAM_WIDTH }} data-diagram="revert">
      <div style={{ display: "flex", alignItems: "center", gap: 7, marginBottom: 7 }}>
        <span style={{ width: 8, height: 8, borderRadius: "50%", background: "var(--text-muted)", flexShrink: 0 }} />
        <span style={{ fontFamily: MONO, fontSize: 10.5, color: "var(--text-muted)" }}>
          {truncateLabel(target, REVERT_TARGET_MAX_CHARS)}
        </span>
      </div>
      <div
        style={{
          display: "flex",
          flexDirection: "column",
          gap: 4,
          borderLeft: "2px dashed var(--border-strong)",
          marginLeft: 3,
          paddingLeft: 11,
          marginBottom: 8,
        }}
      >
        {Array.from({ length: shown }, (_, i) => (
          <span key={i} style={{ ...small, textDecoration: "line-through", opacity: 0.55 }} data-reverted-line="">
            commit {i + 1}
          </span>
        ))}
        {total > shown && <span style={small}>+{total - shown} more</span>}
      </div>
      <motion.div
        style={{ display: "flex", alignItems: "center", gap: 7 }}
        initial={{ opacity: 0, x: -6 }}
        animate={{ opacity: 1, x: 0 }}
        transition={{ duration: 0.3, delay: 0.35 }}
      >
        <span
          style={{
            width: 11,
            height: 11,
            borderRadius: "50%",
            background: "var(--lane-3)",
            boxShadow: `0 0 8px 2px ${mix("var(--lane-3)", 55, "transparent")}`,
            flexShrink: 0,
          }}
        />
        <span style={{ fontSize: 10.5, fontWeight: 600, color: "var(--lane-3)" }}>
          new commit: undoes all of the above
        </span>
      </motion.div>
      <div
        style={{
          display: "flex",
          alignItems: "center",
          gap: 5,
          marginTop: 8,
          fontSize: 9.5,
          color: "var(--text-muted)",
        }}
      >
        <svg
          width={11}
          height={11}
          viewBox="0 0 24 24"
          fill="none"
          stroke="var(--lane-3)"
          strokeWidth={3}
          strokeLinecap="round"
          strokeLinejoin="round"
          aria-hidden="true"
        >
          <path d="M4 12.5l5 5L20 6.5" />
        </svg>
        <span>nothing above was deleted</span>
      </div>
    </div>
  );
}

// ---- One record's picture -----------------------------------------------------------------------------------

export interface ActionDiagramProps {
  kind: ActionKind;
  count: number;
  branch: string;
  remote: string;
  from: string;
  target: string;
  before: string | null;
  after: string | null;
}

/** The picture of one explained action, or nothing for the kinds that have none. */
export function ActionDiagram({ kind, count, branch, remote, from, target, before, after }: ActionDiagramProps) {
  const yourBranch: FlowBox = {
    icon: "branch",
    title: "your branch",
    sublabel: truncateLabel(branch),
    color: "var(--lane-1)",
  };
  const theRemote: FlowBox = {
    icon: "cloud",
    title: "remote",
    sublabel: truncateLabel(remote),
    color: "var(--lane-3)",
  };
  switch (kind) {
    case "pull":
      return <FlowDiagram left={yourBranch} right={theRemote} direction="rightToLeft" count={count} />;
    case "push":
      return <FlowDiagram left={yourBranch} right={theRemote} direction="leftToRight" count={count} />;
    case "stash":
      return (
        <FlowDiagram
          left={{ icon: "file", title: "working dir", sublabel: fileCount(count), color: "var(--lane-2)" }}
          right={{ icon: "archive", title: "stash", sublabel: "tucked away", color: "var(--lane-4)" }}
          direction="leftToRight"
          count={count}
        />
      );
    case "commit":
      return (
        <FlowDiagram
          left={{ icon: "file", title: "staged", sublabel: fileCount(count), color: "var(--lane-2)" }}
          right={{ icon: "branch", title: "history", sublabel: truncateLabel(branch), color: "var(--lane-3)" }}
          direction="leftToRight"
          count={count}
        />
      );
    case "merge":
      return (
        <FlowDiagram
          left={{ icon: "branch", title: "merging in", sublabel: truncateLabel(target), color: "var(--lane-2)" }}
          right={yourBranch}
          direction="leftToRight"
          count={count}
        />
      );
    case "rebase":
      return (
        <FlowDiagram
          left={{ icon: "branch", title: "replaying", sublabel: truncateLabel(branch), color: "var(--lane-1)" }}
          right={{ icon: "branch", title: "onto", sublabel: truncateLabel(target), color: "var(--lane-4)" }}
          direction="leftToRight"
          count={count}
        />
      );
    case "switchBranch":
      return <BranchMoveDiagram fromLabel={before ?? "previous branch"} toLabel={after ?? branch} isNew={false} />;
    case "createBranch":
      return <BranchMoveDiagram fromLabel={from} toLabel={branch} isNew />;
    case "revert":
      return <RevertDiagram target={target} count={count} />;
    case "undo":
      return <UndoDiagram beforeLabel={before ?? "before"} afterLabel={after ?? "now"} />;
    case "forcePush":
    case "applyStash":
    case "popStash":
    case "dropStash":
    case "reset":
      return null;
  }
}
