// The undo-history list: a card listing every entry, newest first, each with its age and its own "undo" button.
// The frame places it under the header's undo controls, shows it while the list is open and the history holds
// two entries or more, and confirms the picked entry before anything is undone.
import type { CSSProperties } from "react";
import { formatRelativeTime, undoLabels, type UndoHistoryItem } from "./undoModel";

export interface UndoHistoryListProps {
  items: UndoHistoryItem[];
  /** An action runs: no entry can be picked. */
  busy: boolean;
  /** A row's "undo" was pressed. */
  onPick: (id: string) => void;
}

export function UndoHistoryList({ items, busy, onPick }: UndoHistoryListProps) {
  const now = Date.now();
  return (
    <div style={cardStyle} role="dialog" aria-label="undo history">
      <div style={headingStyle}>undo history</div>
      <ul style={listStyle}>
        {items.map((item, index) => (
          <li key={item.id} style={index === 0 ? rowStyle : { ...rowStyle, ...rowDividerStyle }}>
            <div style={textsStyle}>
              <div style={labelStyle}>{undoLabels[item.action.kind]}</div>
              <div style={ageStyle}>{formatRelativeTime(item.timestampMs, now)}</div>
            </div>
            <button
              type="button"
              style={busy ? { ...buttonStyle, ...buttonDisabledStyle } : buttonStyle}
              disabled={busy}
              onClick={() => onPick(item.id)}
            >
              undo
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

const lane4Tint = "color-mix(in srgb, var(--lane-4) 12%, var(--surface-1))";
const lane4Border = "color-mix(in srgb, var(--lane-4) 40%, transparent)";

const cardStyle: CSSProperties = {
  width: 260,
  borderRadius: 10,
  border: "1px solid var(--border)",
  background: "var(--surface-1)",
  boxShadow: "0 12px 30px rgba(0, 0, 0, 0.35)",
  overflow: "hidden",
};

const headingStyle: CSSProperties = {
  fontSize: 10.5,
  fontWeight: 700,
  textTransform: "uppercase",
  letterSpacing: 0.6,
  color: "var(--text-muted)",
  padding: "8px 12px",
  borderBottom: "1px solid var(--border)",
};

const listStyle: CSSProperties = { listStyle: "none", margin: 0, padding: 0, maxHeight: 260, overflowY: "auto" };

const rowStyle: CSSProperties = { display: "flex", alignItems: "center", gap: 8, padding: "8px 12px" };

const rowDividerStyle: CSSProperties = { borderTop: "1px solid var(--border)" };

const textsStyle: CSSProperties = { flex: 1, minWidth: 0 };

const labelStyle: CSSProperties = { fontSize: 12, fontWeight: 600, color: "var(--text-primary)" };

const ageStyle: CSSProperties = { fontSize: 10.5, color: "var(--text-muted)" };

const buttonStyle: CSSProperties = {
  fontSize: 11,
  fontWeight: 600,
  color: "var(--lane-4)",
  background: lane4Tint,
  border: `1px solid ${lane4Border}`,
  borderRadius: 6,
  padding: "4px 10px",
  cursor: "pointer",
  flexShrink: 0,
};

const buttonDisabledStyle: CSSProperties = { opacity: 0.55, cursor: "default" };
