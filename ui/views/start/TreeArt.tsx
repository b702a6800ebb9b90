// The start screen's picture: a small tree of branches that draws itself curve by curve, its nodes popping in
// as the curve reaching them lands, with a soft breathing glow and a light travelling along every curve.
import { motion } from "motion/react";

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

export function TreeArt() {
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
        const travelBegin = `${delay + DRAW + 0.3}s`;
        return (
          <g key={curve.d}>
            <motion.path
              d={curve.d}
              fill="none"
              stroke={curve.color}
              strokeWidth={9}
              strokeLinecap="round"
              filter="url(#quarvel-art-glow)"
              initial={{ opacity: 0 }}
              animate={{ opacity: [0, 0.16, 0.1, 0.16] }}
              transition={{ duration: 5, delay, ease: "easeInOut", repeat: Infinity, repeatType: "reverse" }}
            />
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
            <circle r={1.8} fill="white" opacity={0}>
              <animateMotion dur="3.2s" begin={travelBegin} repeatCount="indefinite" path={curve.d} />
              <animate
                attributeName="opacity"
                values="0;0.9;0"
                dur="3.2s"
                begin={travelBegin}
                repeatCount="indefinite"
              />
            </circle>
          </g>
        );
      })}

      {NODES.map((node) => {
        const delay = nodeDelay(node);
        return (
          <motion.circle
            key={`${node.x},${node.y}`}
            cx={node.x}
            cy={node.y}
            r={node.r}
            fill={node.color}
            style={{
              transformBox: "fill-box",
              transformOrigin: "center",
              filter: `drop-shadow(0 0 6px color-mix(in srgb, ${node.color} 65%, transparent))`,
            }}
            initial={{ opacity: 0, scale: 0 }}
            animate={{ opacity: 1, scale: [0, 1.25, 1, 1.06, 1] }}
            transition={{
              opacity: { duration: 0.4, delay },
              scale: {
                duration: 2.6,
                delay,
                times: [0, 0.28, 0.4, 0.7, 1],
                ease: "easeInOut",
                repeat: Infinity,
                repeatDelay: 2.2,
              },
            }}
          />
        );
      })}
    </svg>
  );
}
