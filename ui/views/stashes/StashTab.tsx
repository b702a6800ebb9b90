// The stash tab: the stash entries of the last refresh, each with apply, pop and drop. It keeps no state and
// runs no command; the buttons hand the entry to the frame's stash-entry actions.
import { memo, type CSSProperties } from "react";
import type { StashEntry } from "../../commands/records";
import { tabHeadingStyle, tabIntroStyle, tabStyle } from "../shared/tabStyles";

export interface StashTabProps {
  /** The entries in the order git lists them, newest first. */
  stashes: StashEntry[];
  /** An action runs: every button is disabled. */
  busy: boolean;
  onApply: (entry: StashEntry) => void;
  onPop: (entry: StashEntry) => void;
  onRequestDrop: (entry: StashEntry) => void;
}

export const STASH_ROW_HEIGHT = 56;
export const STASH_VISIBLE_ROWS = 5;

export function StashTab({ stashes, busy, onApply, onPop, onRequestDrop }: StashTabProps) {
  return (
    <div style={tabStyle} data-tour="stash-tab">
      <div style={tabHeadingStyle}>stash</div>
      <p style={tabIntroStyle}>
        every stash sets your working directory's changes aside without losing them. apply brings a copy back and keeps
        the entry, pop brings it back and removes the entry, drop deletes it for good.
      </p>
      {stashes.length === 0 ? (
        <div style={emptyStyle}>nothing stashed right now</div>
      ) : (
        <div style={listBoxStyle}>
          <ul style={listScrollStyle}>
            {stashes.map((entry, index) => (
              <StashRow
                key={entry.stashRef}
                entry={entry}
                first={index === 0}
                busy={busy}
                onApply={onApply}
                onPop={onPop}
                onRequestDrop={onRequestDrop}
              />
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

/** The line under the message: the reference, the branch when known, and git's relative date. */
export function stashDetails(entry: StashEntry): string {
  const parts = [entry.stashRef];
  if (entry.branch !== null && entry.branch !== "") parts.push(entry.branch);
  parts.push(entry.date);
  return parts.join(" · ");
}

interface StashRowProps {
  entry: StashEntry;
  first: boolean;
  busy: boolean;
  onApply: (entry: StashEntry) => void;
  onPop: (entry: StashEntry) => void;
  onRequestDrop: (entry: StashEntry) => void;
}

const StashRow = memo(function StashRow({ entry, first, busy, onApply, onPop, onRequestDrop }: StashRowProps) {
  const buttonState: CSSProperties = busy ? { opacity: 0.5, cursor: "default" } : { cursor: "pointer" };
  return (
    <li style={first ? rowStyle : { ...rowStyle, borderTop: "1px solid var(--border)" }}>
      <div style={textColumnStyle}>
        <div style={messageStyle} title={entry.message}>
          {entry.message}
        </div>
        <div style={detailsStyle}>{stashDetails(entry)}</div>
      </div>
      <div style={buttonsStyle}>
        <button
          type="button"
          title="bring this back, keep the stash entry"
          disabled={busy}
          onClick={() => onApply(entry)}
          style={{ ...plainButtonStyle, ...buttonState }}
        >
          apply
        </button>
        <button
          type="button"
          title="bring this back, remove the stash entry"
          disabled={busy}
          onClick={() => onPop(entry)}
          style={{ ...plainButtonStyle, ...buttonState }}
        >
          pop
        </button>
        <button
          type="button"
          title="delete this stash entry for good"
          disabled={busy}
          onClick={() => onRequestDrop(entry)}
          style={{ ...dropButtonStyle, ...buttonState }}
        >
          drop
        </button>
      </div>
    </li>
  );
});

const emptyStyle: CSSProperties = {
  borderRadius: 10,
  border: "1px solid var(--border)",
  padding: "22px 14px",
  textAlign: "center",
  fontSize: 13,
  color: "var(--text-muted)",
};

const listBoxStyle: CSSProperties = { borderRadius: 10, border: "1px solid var(--border)", overflow: "hidden" };

const listScrollStyle: CSSProperties = {
  listStyle: "none",
  margin: 0,
  padding: 0,
  maxHeight: STASH_ROW_HEIGHT * STASH_VISIBLE_ROWS,
  overflowY: "auto",
};

const rowStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 10,
  padding: "10px 14px",
  background: "var(--surface-0)",
};

const textColumnStyle: CSSProperties = { flex: "1 1 auto", minWidth: 0 };

const messageStyle: CSSProperties = {
  fontFamily: "ui-monospace, monospace",
  fontSize: 12.5,
  fontWeight: 600,
  color: "var(--text-primary)",
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
};

const detailsStyle: CSSProperties = {
  marginTop: 2,
  fontSize: 11,
  color: "var(--text-muted)",
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
};

const buttonsStyle: CSSProperties = { display: "flex", gap: 6, flexShrink: 0 };

const plainButtonStyle: CSSProperties = {
  padding: "5px 10px",
  borderRadius: 6,
  border: "1px solid var(--border)",
  background: "var(--surface-1)",
  color: "var(--text-secondary)",
  fontSize: 11.5,
  fontWeight: 600,
};

const dropButtonStyle: CSSProperties = {
  ...plainButtonStyle,
  border: "1px solid color-mix(in srgb, var(--danger) 45%, transparent)",
  background: "color-mix(in srgb, var(--danger) 10%, var(--surface-1))",
  color: "var(--danger)",
};
