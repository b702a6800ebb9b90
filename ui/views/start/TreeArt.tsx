// The start screen's picture: a small tree of branches that draws itself curve by curve, its nodes popping in
// as the curve reaching them lands, with a soft breathing glow and a light travelling along every curve. The
// endless parts (the breathing, the lights, the nodes' pops) run only while `moving`; otherwise the drawn tree
// rests with its glow held.
import { motion } from "motion/react";
import { memo, useRef, useState } from "react";
import { keyframesAt, useSteppedLoop, type LoopFrame } from "../shared/steppedLoop";

/** Time one curve takes to draw itself, in seconds. */
const DRAW = 0.65;
/** Time between the starts of two curves, in seconds. */
const STAGGER = 0.16;

interface TreeNode {
  x: number;
  y: number;
  r: number;
  color: string;
  /** The curve that ends at this node; the root has none. */
  reachedBy: number | null;
}

const NODES: TreeNode[] = [
  { x: 150, y: 415, r: 10, color: "var(--lane-1)", reachedBy: null }, // root
  { x: 150, y: 275, r: 8, color: "var(--lane-1)", reachedBy: 0 }, // fork
  { x: 82, y: 195, r: 7, color: "var(--lane-3)", reachedBy: 1 }, // midL
  { x: 52, y: 78, r: 8, color: "var(--lane-3)", reachedBy: 2 }, // tipL
  { x: 216, y: 200, r: 7, color: "var(--lane-2)", reachedBy: 3 }, // midR
  { x: 246, y: 84, r: 8, color: "var(--lane-2)", reachedBy: 4 }, // tipR
  { x: 24, y: 148, r: 5.5, color: "var(--lane-7)", reachedBy: 5 }, // twigL
  { x: 279, y: 158, r: 5.5, color: "var(--lane-5)", reachedBy: 6 }, // twigR
];

const CURVES: Array<{ d: string; color: string }> = [
  { d: "M 150 415 C 148 360 152 330 150 275", color: "var(--lane-1)" }, // root to fork
  { d: "M 150 275 C 120 250 95 230 82 195", color: "var(--lane-3)" }, // fork to midL
  { d: "M 82 195 C 65 150 48 118 52 78", color: "var(--lane-3)" }, // midL to tipL
  { d: "M 150 275 C 182 250 205 230 216 200", color: "var(--lane-2)" }, // fork to midR
  { d: "M 216 200 C 232 155 242 118 246 84", color: "var(--lane-2)" }, // midR to tipR
  { d: "M 82 195 C 60 178 36 163 24 148", color: "var(--lane-7)" }, // midL to twigL
  { d: "M 216 200 C 240 185 267 170 279 158", color: "var(--lane-5)" }, // midR to twigR
];

const curveDelay = (i: number) => 0.15 + i * STAGGER;

const nodeDelay = (node: TreeNode) => (node.reachedBy === null ? 0.1 : curveDelay(node.reachedBy) + 0.7 * DRAW);

/**
 * A curve's soft glow, breathing between 0.1 and 0.16 after it fades in: drawn on a quarter-second timer (see
 * steppedLoop), since its blur is worked out again with every change and a change of 0.01 a frame shows nothing.
 */
function GlowPath({ d, color, delay, moving }: { d: string; color: string; delay: number; moving: boolean }) {
  const ref = useRef<SVGPathElement>(null);
  const [start] = useState(() => performance.now() + delay * 1000);
  useSteppedLoop(
    ref,
    moving,
    {
      // Forth and back: five seconds up to 0.16, down to 0.1 and up again, then the same in reverse.
      periodMs: 10_000,
      stepMs: 250,
      startMs: start,
      asAttributes: true,
      frame: (phase) => ({ opacity: keyframesAt(phase, [0, 0.16, 0.1, 0.16, 0.1, 0.16, 0]).toFixed(2) }),
    },
    { opacity: "0.16" },
  );
  return (
    <path
      ref={ref}
      d={d}
      fill="none"
      stroke={color}
      strokeWidth={9}
      strokeLinecap="round"
      filter="url(#quarvel-art-glow)"
      opacity={0}
    />
  );
}

/** The moment the picture started drawing, in milliseconds of the page's clock: the loops count from it. */
function useStartedAt(delay: number): number {
  const [at] = useState(() => performance.now() + delay * 1000);
  return at;
}

/**
 * A light running along a curve and fading in and out on the way, every 3.2 seconds, twenty times a second. It
 * shows only while the picture moves.
 */
function TravellingLight({ d, begin, moving }: { d: string; begin: number; moving: boolean }) {
  const ref = useRef<SVGCircleElement>(null);
  const track = useRef<SVGPathElement>(null);
  const start = useStartedAt(begin);
  useSteppedLoop(
    ref,
    moving,
    {
      periodMs: 3200,
      stepMs: 50,
      startMs: start,
      asAttributes: true,
      frame: (phase): LoopFrame => {
        // Until its first run it stays hidden where it is: nothing to draw again.
        if (performance.now() < start) return { opacity: "0" };
        const path = track.current;
        const point =
          path && typeof path.getPointAtLength === "function"
            ? path.getPointAtLength(path.getTotalLength() * phase)
            : null;
        const opacity = 0.9 * (1 - Math.abs(phase * 2 - 1));
        return {
          transform: point ? `translate(${point.x.toFixed(1)} ${point.y.toFixed(1)})` : "",
          opacity: opacity.toFixed(2),
        };
      },
    },
    { opacity: "0" },
  );
  return (
    <>
      <path ref={track} d={d} fill="none" stroke="none" />
      {moving && <circle ref={ref} r={1.8} fill="white" opacity={0} data-travelling-light="" />}
    </>
  );
}

/** When in a node's round of 4.8 seconds its pop ends: 2.6 seconds of popping, then 2.2 of rest. */
const POP_SHARE = 2.6 / 4.8;

/** A node: it fades in when its curve lands, then pops (grows past its size and settles) every 4.8 seconds while moving. */
function TreeNodeDot({ node, delay, moving }: { node: TreeNode; delay: number; moving: boolean }) {
  const ref = useRef<SVGCircleElement>(null);
  const start = useStartedAt(delay);
  useSteppedLoop(
    ref,
    moving,
    {
      periodMs: 4800,
      stepMs: 50,
      startMs: start,
      frame: (phase) => {
        const scale =
          performance.now() < start
            ? 0
            : phase >= POP_SHARE
              ? 1
              : keyframesAt(phase / POP_SHARE, [0, 1.25, 1, 1.06, 1], [0, 0.28, 0.4, 0.7, 1]);
        return { transform: `scale(${scale.toFixed(2)})` };
      },
    },
    { transform: "scale(1)" },
  );
  return (
    <motion.circle
      ref={ref}
      cx={node.x}
      cy={node.y}
      r={node.r}
      fill={node.color}
      style={{
        transformBox: "fill-box",
        transformOrigin: "center",
        filter: `drop-shadow(0 0 6px color-mix(in srgb, ${node.color} 65%, transparent))`,
      }}
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      transition={{ duration: 0.4, delay }}
    />
  );
}

// The start screen draws again on every key typed into its path field; the picture depends on `moving` alone.
export const TreeArt = memo(function TreeArt({ moving }: { moving: boolean }) {
  return (
    <svg
      viewBox="0 0 300 440"
      width="100%"
      height="100%"
      preserveAspectRatio="xMidYMid meet"
      overflow="visible"
      aria-hidden="true"
      focusable="false"
    >
      <defs>
        <filter id="quarvel-art-glow" x="-50%" y="-50%" width="200%" height="200%">
          <feGaussianBlur in="SourceGraphic" stdDeviation="4.5" result="blur" />
          <feMerge>
            <feMergeNode in="blur" />
            <feMergeNode in="SourceGraphic" />
          </feMerge>
        </filter>
      </defs>

      {CURVES.map((curve, i) => {
        const delay = curveDelay(i);
        return (
          <g key={curve.d}>
            <GlowPath d={curve.d} color={curve.color} delay={delay} moving={moving} />
            <motion.path
              d={curve.d}
              fill="none"
              stroke={curve.color}
              strokeWidth={4.5}
              strokeLinecap="round"
              initial={{ pathLength: 0, opacity: 0 }}
              animate={{ pathLength: 1, opacity: 0.9 }}
              transition={{ duration: DRAW, delay, ease: "easeOut" }}
            />
            <TravellingLight d={curve.d} begin={delay + DRAW + 0.3} moving={moving} />
          </g>
        );
      })}

      {NODES.map((node) => {
        const delay = nodeDelay(node);
        return <TreeNodeDot key={`${node.x},${node.y}`} node={node} delay={delay} moving={moving} />;
      })}
    </svg>
  );
});
