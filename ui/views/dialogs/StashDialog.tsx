// Sets changes aside: an optional label and a choice of which changed files go into the new stash. The dialog
// runs nothing itself; it hands the label and the chosen paths to the frame.
import { useMemo, useState, type CSSProperties, type KeyboardEvent } from "react";
import type { FileStatus } from "../../commands/records";
import { DialogFrame, secondaryButtonStyle } from "./DialogFrame";

export interface StashDialogProps {
  /** The changed files of the last status answer, one entry per path. */
  files: FileStatus[];
  /** The stash runs: everything is disabled and the confirm button reads "working…". */
  busy: boolean;
  onCancel: () => void;
  /**
   * The label as typed (never trimmed; the empty text when nothing was typed) and the chosen paths, in the order
   * they were ticked. Null when every listed file is chosen and none of them is untracked: a stash without paths
   * takes every tracked change (a rename whole) but leaves untracked files behind, so with one of those ticked the
   * paths are named, and a stash of named paths takes untracked ones too.
   */
  onConfirm: (label: string, paths: string[] | null) => void;
}

const plural = (n: number) => (n === 1 ? "" : "s");

/** The status label of a file git does not track. */
const UNTRACKED = "untracked";

export function StashDialog({ files, busy, onCancel, onConfirm }: StashDialogProps) {
  const [label, setLabel] = useState("");
  // Filled once with every listed path. The list can change while the dialog is open (the watcher refreshes
  // it); the selection is not adjusted, so a file that shows up meanwhile starts unticked.
  const [selection, setSelection] = useState<string[]>(() => files.map((file) => file.path));

  // Only listed paths count: a chosen file that has since left the list is neither counted nor handed on, so
  // the counter matches the ticks the user sees and "every file" really means every listed one.
  const listed = useMemo(() => new Set(files.map((file) => file.path)), [files]);
  const chosen = useMemo(() => selection.filter((path) => listed.has(path)), [selection, listed]);
  const chosenSet = useMemo(() => new Set(chosen), [chosen]);
  const allSelected = files.length > 0 && files.every((file) => chosenSet.has(file.path));
  const canConfirm = !busy && chosen.length > 0;

  const toggle = (path: string) => {
    setSelection((current) =>
      current.includes(path) ? current.filter((entry) => entry !== path) : [...current, path],
    );
  };

  const toggleAll = () => {
    setSelection(allSelected ? [] : files.map((file) => file.path));
  };

  const confirm = () => {
    if (!canConfirm) return;
    const untrackedChosen = files.some((file) => file.statusLabel === UNTRACKED && chosenSet.has(file.path));
    onConfirm(label, allSelected && !untrackedChosen ? null : chosen);
  };

  const onLabelKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    confirm();
  };

  return (
    <DialogFrame title="set changes aside" width={460} onBackdropClick={busy ? undefined : onCancel}>
      <p style={textStyle}>
        give it a label so you can tell your stashes apart later, and pick which changed files go in - anything left
        unchecked stays right where it is.
      </p>
      <input
        type="text"
        placeholder='label this stash (optional), e.g. "wip: refactor auth"'
        value={label}
        disabled={busy}
        onChange={(event) => setLabel(event.target.value)}
        onKeyDown={onLabelKeyDown}
        style={labelInputStyle}
        autoComplete="off"
      />
      <div style={counterRowStyle}>
        <span style={counterStyle}>
          {chosen.length}/{files.length} file{plural(files.length)} selected
        </span>
        <button
          type="button"
          disabled={busy}
          onClick={toggleAll}
          style={{ ...linkButtonStyle, cursor: busy ? "default" : "pointer" }}
        >
          {allSelected ? "deselect all" : "select all"}
        </button>
      </div>
      <div style={fileListStyle}>
        {files.length === 0 ? (
          <div style={noFilesStyle}>nothing changed right now.</div>
        ) : (
          files.map((file, index) => (
            <label key={file.path} style={index === 0 ? fileRowStyle : { ...fileRowStyle, ...dividedStyle }}>
              <input
                type="checkbox"
                aria-label={file.path}
                checked={chosenSet.has(file.path)}
                disabled={busy}
                onChange={() => toggle(file.path)}
              />
              <span style={pathStyle} title={file.path}>
                {file.path}
              </span>
              <span style={statusStyle}>{file.statusLabel}</span>
            </label>
          ))
        )}
      </div>
      <div style={buttonRowStyle}>
        <button
          type="button"
          disabled={busy}
          onClick={onCancel}
          style={{ ...secondaryButtonStyle, cursor: busy ? "default" : "pointer" }}
        >
          cancel
        </button>
        <button
          type="button"
          disabled={!canConfirm}
          onClick={confirm}
          style={{ ...confirmButtonStyle, ...(canConfirm ? null : confirmDisabledStyle) }}
        >
          {busy ? "working…" : `stash ${chosen.length} file${plural(chosen.length)}`}
        </button>
      </div>
    </DialogFrame>
  );
}

const textStyle: CSSProperties = {
  margin: "0 0 14px",
  fontSize: 13.5,
  lineHeight: 1.55,
  color: "var(--text-secondary)",
};

const labelInputStyle: CSSProperties = {
  display: "block",
  width: "100%",
  padding: "9px 11px",
  borderRadius: 8,
  border: "1px solid var(--border)",
  background: "var(--surface-0)",
  color: "var(--text-primary)",
  fontSize: 13,
  marginBottom: 14,
  outline: "none",
};

const counterRowStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  justifyContent: "space-between",
  marginBottom: 8,
};

const counterStyle: CSSProperties = {
  fontSize: 11,
  textTransform: "uppercase",
  letterSpacing: 0.7,
  fontWeight: 600,
  color: "var(--text-muted)",
};

const linkButtonStyle: CSSProperties = {
  fontSize: 11,
  color: "var(--lane-1)",
  textDecoration: "underline",
  border: "none",
  background: "none",
  padding: 0,
};

const fileListStyle: CSSProperties = {
  borderRadius: 8,
  border: "1px solid var(--border)",
  background: "var(--surface-0)",
  maxHeight: 200,
  overflowY: "auto",
  marginBottom: 18,
};

const noFilesStyle: CSSProperties = {
  fontSize: 12.5,
  color: "var(--text-muted)",
  textAlign: "center",
  padding: "16px 12px",
};

const fileRowStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 9,
  padding: "8px 12px",
  cursor: "pointer",
};

const dividedStyle: CSSProperties = { borderTop: "1px solid var(--border)" };

const pathStyle: CSSProperties = {
  flex: "1 1 auto",
  minWidth: 0,
  fontFamily: "ui-monospace, monospace",
  fontSize: 12.5,
  color: "var(--text-primary)",
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
};

const statusStyle: CSSProperties = { fontSize: 10.5, color: "var(--text-muted)", flexShrink: 0 };

const buttonRowStyle: CSSProperties = { display: "flex", justifyContent: "flex-end", gap: 8 };

const confirmButtonStyle: CSSProperties = {
  padding: "8px 16px",
  borderRadius: 8,
  border: "none",
  background: "linear-gradient(135deg, var(--lane-3), var(--lane-1))",
  color: "#fff",
  fontSize: 13,
  fontWeight: 600,
  cursor: "pointer",
};

const confirmDisabledStyle: CSSProperties = { opacity: 0.5, cursor: "default" };
