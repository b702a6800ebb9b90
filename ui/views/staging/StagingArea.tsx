// The commit tab while no file is open: the changed files with a checkbox each (checked means staged), the
// commit message and the commit button. It keeps no state of its own; every action goes to the frame.
import { memo, type ChangeEvent, type CSSProperties, type MouseEvent } from "react";
import type { FileStatus } from "../../commands/records";

export interface StagingAreaProps {
  files: FileStatus[];
  onToggle: (file: FileStatus) => void;
  onOpenFile: (file: FileStatus) => void;
  message: string;
  onMessageChange: (message: string) => void;
  onCommit: () => void;
  busy: boolean;
}

/** The colour of a row's status dot. */
export function statusLabelColor(label: string): string {
  switch (label) {
    case "untracked":
      return "var(--lane-4)";
    case "staged":
      return "var(--lane-3)";
    case "deleted":
      return "var(--lane-8)";
    default:
      // "modified", "modified (+ more unstaged)", "changed"
      return "var(--lane-2)";
  }
}

/** "commit", or "commit 1 file" / "commit 3 files" once something is staged. */
export function commitButtonLabel(stagedCount: number): string {
  if (stagedCount <= 0) return "commit";
  return `commit ${stagedCount} file${stagedCount === 1 ? "" : "s"}`;
}

export function StagingArea({ files, onToggle, onOpenFile, message, onMessageChange, onCommit, busy }: StagingAreaProps) {
  const stagedCount = files.filter((file) => file.staged).length;
  const canCommit = !busy && stagedCount > 0 && message.trim() !== "";

  return (
    <div style={viewStyle}>
      <div style={captionStyle}>staging area</div>
      <p style={introStyle}>
        checking a file stages all of it. git only commits what's staged, not everything that changed. click a row
        to see exactly what changed, and stage or discard it piece by piece.
      </p>

      {files.length === 0 ? (
        <div style={emptyStyle}>no changed files, your working directory is clean.</div>
      ) : (
        <ul style={listStyle}>
          {files.map((file, index) => (
            <FileRow
              key={file.path}
              file={file}
              first={index === 0}
              busy={busy}
              onToggle={onToggle}
              onOpenFile={onOpenFile}
            />
          ))}
        </ul>
      )}

      <textarea
        aria-label="commit message"
        style={messageStyle}
        rows={3}
        placeholder="commit message"
        value={message}
        disabled={busy}
        onChange={(event: ChangeEvent<HTMLTextAreaElement>) => onMessageChange(event.target.value)}
      />
      <button
        type="button"
        style={{ ...commitStyle, ...(canCommit ? null : commitDisabledStyle) }}
        disabled={!canCommit}
        onClick={onCommit}
      >
        {commitButtonLabel(stagedCount)}
      </button>
    </div>
  );
}

interface FileRowProps {
  file: FileStatus;
  first: boolean;
  busy: boolean;
  onToggle: (file: FileStatus) => void;
  onOpenFile: (file: FileStatus) => void;
}

const FileRow = memo(function FileRow({ file, first, busy, onToggle, onOpenFile }: FileRowProps) {
  const color = statusLabelColor(file.statusLabel);
  return (
    <li
      style={first ? rowStyle : { ...rowStyle, borderTop: "1px solid var(--border)" }}
      onClick={() => onOpenFile(file)}
    >
      <input
        type="checkbox"
        aria-label={file.path}
        checked={file.staged}
        disabled={busy}
        // The checkbox stages; it never opens the file.
        onClick={(event: MouseEvent) => event.stopPropagation()}
        onChange={() => onToggle(file)}
        style={checkboxStyle}
      />
      <span
        style={{
          ...dotStyle,
          background: color,
          boxShadow: `0 0 6px 1px color-mix(in srgb, ${color} 55%, transparent)`,
        }}
      />
      <span style={pathStyle} title={file.path}>
        {file.path}
      </span>
      <span style={labelStyle}>{file.statusLabel}</span>
      <span style={labelStyle} aria-hidden="true">
        ▸
      </span>
    </li>
  );
});

const viewStyle: CSSProperties = { padding: 20 };

const captionStyle: CSSProperties = {
  fontSize: 11,
  textTransform: "uppercase",
  letterSpacing: 0.8,
  color: "var(--text-muted)",
  fontWeight: 600,
  marginBottom: 6,
};

const introStyle: CSSProperties = {
  margin: "0 0 16px",
  fontSize: 13,
  color: "var(--text-secondary)",
  lineHeight: 1.5,
};

const emptyStyle: CSSProperties = {
  color: "var(--text-muted)",
  textAlign: "center",
  padding: "24px 0",
  border: "1px dashed var(--border)",
  borderRadius: 10,
  marginBottom: 16,
};

const listStyle: CSSProperties = {
  listStyle: "none",
  margin: "0 0 16px",
  padding: 0,
  border: "1px solid var(--border)",
  borderRadius: 10,
  overflow: "hidden",
};

const rowStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 10,
  padding: "10px 12px",
  cursor: "pointer",
};

const checkboxStyle: CSSProperties = { margin: 0, cursor: "pointer" };

const dotStyle: CSSProperties = { width: 7, height: 7, borderRadius: "50%", flexShrink: 0 };

const pathStyle: CSSProperties = {
  flex: 1,
  minWidth: 0,
  fontFamily: "ui-monospace, monospace",
  fontSize: 13,
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
};

const labelStyle: CSSProperties = { fontSize: 11, color: "var(--text-muted)" };

const messageStyle: CSSProperties = {
  display: "block",
  width: "100%",
  resize: "vertical",
  padding: 10,
  borderRadius: 8,
  border: "1px solid var(--border)",
  background: "var(--surface-1)",
  color: "var(--text-primary)",
  fontFamily: "inherit",
  fontSize: 13.5,
  marginBottom: 10,
};

const commitStyle: CSSProperties = {
  padding: "9px 18px",
  borderRadius: 8,
  border: "none",
  background: "linear-gradient(135deg, var(--lane-3), var(--lane-1))",
  color: "white",
  fontWeight: 600,
  fontSize: 13.5,
  boxShadow: "0 2px 10px color-mix(in srgb, var(--lane-1) 35%, transparent)",
  cursor: "pointer",
};

const commitDisabledStyle: CSSProperties = { opacity: 0.4, cursor: "default" };
