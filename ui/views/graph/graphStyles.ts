// The graph's styles and keyframes.
import { type CSSProperties } from "react";
import { GRAPH_MERGE_NODE_SIZE, GRAPH_NODE_RADIUS, GRAPH_ROW_HEIGHT, type LegendLabel } from "./graphModel";

// ---- Styles -------------------------------------------------------------------------------------------------

/** The height of a row's second line (the badge's, with a pixel either side). */
const SECOND_LINE_HEIGHT = 16;

export const graphKeyframes = `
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
export function nodeStyle(
  color: string,
  merge: boolean,
  onRemote: boolean,
  lit: boolean,
  glow: boolean,
): CSSProperties {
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

export const viewStyle: CSSProperties = { position: "relative" };

export const emptyStyle: CSSProperties = {
  padding: "40px 16px",
  textAlign: "center",
  color: "var(--text-muted)",
};

export const headerStyle: CSSProperties = { display: "flex", flexDirection: "column", gap: 8, marginBottom: 14 };

export const hintStyle: CSSProperties = { fontSize: 12, color: "var(--text-muted)" };

export const legendRowStyle: CSSProperties = { display: "flex", flexWrap: "wrap", alignItems: "center", gap: 16 };

export const statusItemStyle: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  gap: 6,
  fontSize: 11.5,
  color: "var(--text-muted)",
};

export const remoteDotStyle: CSSProperties = {
  width: 9,
  height: 9,
  borderRadius: "50%",
  background: "var(--lane-1)",
  boxShadow: "0 0 6px 1px color-mix(in srgb, var(--lane-1) 55%, transparent)",
};

export const localDotStyle: CSSProperties = {
  width: 9,
  height: 9,
  borderRadius: "50%",
  border: "1.5px dashed var(--lane-1)",
};

export function legendChipStyle(label: LegendLabel): CSSProperties {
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

export const legendDotStyle: CSSProperties = { width: 5, height: 5, borderRadius: "50%", flexShrink: 0 };

export const moreLegendChipStyle: CSSProperties = {
  ...legendChipBaseStyle,
  color: "var(--text-muted)",
  background: "var(--surface-2)",
  border: "1px solid var(--border)",
};

// Under the rows, which stand in normal flow: the canvas isolates, so the layer stays above what lies behind it.
// The lane area clips the layer at its width (a glow may still spread past its top and bottom).
export const laneAreaStyle: CSSProperties = {
  position: "absolute",
  left: 0,
  top: 0,
  zIndex: -1,
  overflowX: "clip",
  overflowY: "visible",
  pointerEvents: "none",
};

export const svgStyle: CSSProperties = {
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
export function nodeCell(laneAreaWidth: number, textX: number, cut: boolean): CSSProperties {
  return {
    flexShrink: 0,
    width: laneAreaWidth,
    marginRight: textX - laneAreaWidth,
    overflow: cut ? "clip" : undefined,
  };
}

export const laneScrollBarStyle: CSSProperties = {
  position: "sticky",
  bottom: 0,
  zIndex: 1,
  height: 12,
  overflowX: "auto",
  overflowY: "hidden",
  background: "var(--surface-0)",
};

export const rowStyle: CSSProperties = {
  display: "flex",
  height: GRAPH_ROW_HEIGHT,
  borderRadius: 8,
  transition: "background-color 0.15s",
};

// Clipping with "clip", not "hidden": it cannot scroll, so it needs no layer of its own.
export const textColumnStyle: CSSProperties = {
  flexShrink: 0,
  marginTop: 6,
  height: GRAPH_ROW_HEIGHT - 6,
  lineHeight: 1.35,
  overflow: "clip",
  transition: "opacity 0.15s",
};

export const firstLineStyle: CSSProperties = {
  display: "flex",
  alignItems: "baseline",
  gap: 4,
  fontSize: 13,
  whiteSpace: "nowrap",
};

export const chipStyle: CSSProperties = {
  padding: "1px 7px",
  borderRadius: 999,
  fontSize: 10,
  fontWeight: 700,
  whiteSpace: "nowrap",
  flexShrink: 0,
};

export const moreChipStyle: CSSProperties = {
  ...chipStyle,
  color: "var(--text-muted)",
  background: "var(--surface-2)",
  border: "1px solid var(--border)",
};

// A subject written right to left takes that direction (its end gives way when it has no room) and still starts
// beside the chips.
export const subjectStyle: CSSProperties = {
  marginLeft: 2,
  textAlign: "left",
  fontWeight: 500,
  flex: "1 1 auto",
  minWidth: 0,
  overflow: "clip",
  textOverflow: "ellipsis",
  whiteSpace: "nowrap",
};

/**
 * The commit's facts, then the hover hint. The line wraps, one line high and clipped below it: a hint that does not
 * fit beside the facts goes whole to the hidden second line instead of being cut, and facts wider than the line
 * give way in the author's name alone.
 */
export const secondLineStyle: CSSProperties = {
  display: "flex",
  flexWrap: "wrap",
  alignItems: "center",
  alignContent: "flex-start",
  columnGap: 5,
  height: SECOND_LINE_HEIGHT,
  overflow: "clip",
  marginTop: 2,
  fontSize: 11,
  color: "var(--text-muted)",
  whiteSpace: "nowrap",
};

export const commitFactsStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 5,
  height: SECOND_LINE_HEIGHT,
  flex: "0 1 auto",
  minWidth: 0,
};

export const keptFactStyle: CSSProperties = { flexShrink: 0, whiteSpace: "nowrap" };

export const badgeStyle: CSSProperties = {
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

export const ellipsisStyle: CSSProperties = { minWidth: 0, overflow: "clip", textOverflow: "ellipsis" };

export const hintOnRowStyle: CSSProperties = {
  height: SECOND_LINE_HEIGHT,
  lineHeight: `${SECOND_LINE_HEIGHT}px`,
  flexShrink: 0,
  fontWeight: 600,
  animation: "quarvel-fade-in 0.15s",
};

/** A commit menu's width, its border and padding included. */
export const POPUP_WIDTH = 260;

export const popupStyle: CSSProperties = {
  position: "absolute",
  top: 56,
  width: POPUP_WIDTH,
  borderRadius: 10,
  border: "1px solid var(--border)",
  background: "var(--surface-1)",
  boxShadow: "0 16px 36px rgba(0,0,0,0.4)",
  padding: 8,
  cursor: "default",
};

export const popupButtonStyle: CSSProperties = {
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

export const popupNoteStyle: CSSProperties = {
  fontSize: 10.5,
  color: "var(--text-muted)",
  padding: "6px 8px 2px",
  lineHeight: 1.45,
};

export const footerStyle: CSSProperties = {
  textAlign: "center",
  padding: "14px 0",
  fontSize: 12,
  color: "var(--text-muted)",
};
