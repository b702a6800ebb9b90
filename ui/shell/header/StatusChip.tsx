// One small rounded chip of the header, with its hover text and an optional coloured dot.
import type { CSSProperties } from "react";

export interface StatusChipProps {
  label: string;
  /** The hover text. */
  title: string;
  muted?: boolean;
  dotColor?: string;
}

export function StatusChip({ label, title, muted = false, dotColor }: StatusChipProps) {
  return (
    <span title={title} style={{ ...chipStyle, color: muted ? "var(--text-muted)" : "var(--text-secondary)" }}>
      {dotColor !== undefined && <span aria-hidden="true" style={{ ...dotStyle, background: dotColor }} />}
      {label}
    </span>
  );
}

const chipStyle: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  gap: 5,
  fontSize: 10.5,
  fontWeight: 600,
  background: "var(--surface-2)",
  border: "1px solid var(--border)",
  borderRadius: 999,
  padding: "2px 8px",
  whiteSpace: "nowrap",
};

const dotStyle: CSSProperties = { width: 6, height: 6, borderRadius: "50%", flexShrink: 0 };
