// The "undo this?" confirmation, drawn from the check of the picked entry: what the undo does, and when the
// repository holds more than the action left, what else it takes (the commits, by short hash and subject). An
// undo that can't run gets a dialog that only says why. Mount it inside AnimatePresence.
import type { CSSProperties } from "react";
import { ConfirmModal, DialogFrame, secondaryButtonStyle } from "../views/dialogs";
import { shortHash } from "../views/shared";
import type { UndoCheck } from "../commands/records";
import { describeUndo, undoCheckText, undoCheckTitle, undoLabels, type UndoHistoryItem } from "./undoModel";

export interface UndoConfirmDialogProps {
  item: UndoHistoryItem;
  check: UndoCheck;
  busy: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function UndoConfirmDialog({ item, check, busy, onConfirm, onCancel }: UndoConfirmDialogProps) {
  const extra = undoCheckText(item.action, check);
  if (check.status === "blocked" || check.status === "stale") {
    return (
      <DialogFrame title={undoCheckTitle(check)} width={420} onBackdropClick={onCancel}>
        <div style={messageStyle}>{extra}</div>
        <div style={buttonRowStyle}>
          <button type="button" onClick={onCancel} style={secondaryButtonStyle}>
            close
          </button>
        </div>
      </DialogFrame>
    );
  }
  const hidden = check.commitCount - check.commits.length;
  return (
    <ConfirmModal
      title={undoCheckTitle(check)}
      message={
        <>
          <div>{describeUndo(item.action)}</div>
          {extra !== null && <div style={extraStyle}>{extra}</div>}
          {check.commits.length > 0 && (
            <ul style={listStyle} aria-label="commits this also takes">
              {check.commits.map((commit) => (
                <li key={commit.hash} style={rowStyle}>
                  <span style={hashStyle}>{shortHash(commit.hash)}</span>
                  <span style={subjectStyle}>{commit.subject}</span>
                </li>
              ))}
              {hidden > 0 && <li style={moreStyle}>and {hidden} more</li>}
            </ul>
          )}
        </>
      }
      confirmLabel={undoLabels[item.action.kind]}
      onConfirm={onConfirm}
      onCancel={onCancel}
      busy={busy}
    />
  );
}

const messageStyle: CSSProperties = {
  fontSize: 13.5,
  color: "var(--text-secondary)",
  lineHeight: 1.55,
  marginBottom: 20,
};

const buttonRowStyle: CSSProperties = { display: "flex", justifyContent: "flex-end", gap: 8 };

const extraStyle: CSSProperties = { marginTop: 10, color: "var(--text-primary)" };

const listStyle: CSSProperties = {
  listStyle: "none",
  margin: "8px 0 0",
  padding: "6px 8px",
  borderRadius: 8,
  border: "1px solid var(--border)",
  background: "var(--surface-2)",
  maxHeight: 180,
  overflowY: "auto",
};

const rowStyle: CSSProperties = { display: "flex", gap: 8, fontSize: 12.5, lineHeight: 1.6, minWidth: 0 };

const hashStyle: CSSProperties = {
  fontFamily: "ui-monospace, monospace",
  color: "var(--lane-4)",
  flexShrink: 0,
};

const subjectStyle: CSSProperties = {
  color: "var(--text-primary)",
  overflow: "hidden",
  textOverflow: "ellipsis",
  whiteSpace: "nowrap",
};

const moreStyle: CSSProperties = { fontSize: 12, color: "var(--text-muted)" };
