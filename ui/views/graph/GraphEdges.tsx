// The graph's edges: one memoised path per parent link with its glow and draw-in, and the dots that run along
// a traced commit's pushed edges.
import { memo, type CSSProperties } from "react";
import { type EdgeModel, type EdgeShape } from "./graphModel";

// ---- Edges --------------------------------------------------------------------------------------------------

/**
 * How long after an answer its new rows and edges are still coming in, rows are moving and chips gliding: the
 * longest of those animations (an edge drawing itself).
 */
export const ENTRY_MS = 700;

interface EdgePathProps {
  edge: EdgeModel;
  /** The part of the edge that is drawn. */
  shape: EdgeShape;
  lit: boolean;
  enter: boolean;
}

/**
 * An edge and its glow: a wide faint stroke under the line, unblurred. The layer is painted again whenever an
 * answer changes what it holds (every page of history: the lines to parents below the rows run on to the new
 * bottom), and a blur of each edge's glow made such a paint take seconds beside many lanes. One blur over all the
 * glows at once costs a pass over the whole area it covers with every paint, and the glows' fade repaints it on
 * every frame of a hover: over the layer in reach that added about 300 ms to a page's frames, and even held to
 * the part of the lane area the viewport can show it left the frames of hovering a quarter to four fifths longer
 * and those of paging up to half again as long (the page benchmark, on the generated and the wide history). A
 * line to a parent below the rows is never drawn in (it continues a lane that is there).
 */
export const EdgePath = memo(function EdgePath({ edge, shape, lit, enter }: EdgePathProps) {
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
      <path d={shape.d} fill="none" strokeLinecap="round" style={glow} />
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
    a.shape.dashOffset === b.shape.dashOffset
  );
}

/**
 * Dots that run along every lit pushed edge from child to parent while a commit is traced, over the edges in
 * reach only: nobody sees the others, and thousands of running dots would cost every frame.
 */
export function TravellingDots({ edges, highlight }: { edges: EdgeModel[]; highlight: ReadonlySet<string> }) {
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
