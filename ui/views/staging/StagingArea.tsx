// The commit tab while no file is open: the changed files with a checkbox each (checked means staged), the
// commit message and the commit button. It keeps no state of the repository's; every action goes to the frame.
//
// A working tree can hold tens of thousands of changed files, so the list mounts only the rows near the window:
// every row has one height, so a row's place follows from its number and the list reserves the height of all of
// them; each row is a memoised component of plain props, and one delegated handler on the list serves every
// checkbox and every row. Nothing is built over every file when a status comes (a map of 20,000 paths takes
// tens of milliseconds in the window): an event's row is looked for among the rows mounted, and the focused
// row's place is looked for only while a row has the focus.
import {
  memo,
  useMemo,
  useRef,
  useState,
  type ChangeEvent,
  type CSSProperties,
  type FocusEvent,
  type MouseEvent,
} from "react";
import type { FileStatus } from "../../commands/records";
import { rowsToMount, useWindowedRows } from "../shared/useWindowedRows";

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
    case "conflicted":
      return "var(--lane-8)";
    default:
      // "modified", "modified (+ more unstaged)", "staged (+ deleted unstaged)", "staged (+ untracked on disk)",
      // "type changed", "changed"
      return "var(--lane-2)";
  }
}

/** The mark beside a file whose name git gave in bytes that are not UTF-8, and what it means. */
export const LOSSY_PATH_MARK = "name isn't UTF-8";
export const LOSSY_PATH_TITLE =
  "this file's name isn't valid UTF-8, so it can't be handed to git exactly, and nothing can be done to it here. " +
  "rename it in a terminal (git mv for a tracked file, mv for an untracked one), then refresh.";

/** "commit", or "commit 1 file" / "commit 3 files" once something is staged. */
export function commitButtonLabel(stagedCount: number): string {
  if (stagedCount <= 0) return "commit";
  return `commit ${stagedCount} file${stagedCount === 1 ? "" : "s"}`;
}

export function StagingArea({
  files,
  onToggle,
  onOpenFile,
  message,
  onMessageChange,
  onCommit,
  busy,
}: StagingAreaProps) {
  const stagedCount = files.filter((file) => file.staged).length;
  const canCommit = !busy && stagedCount > 0 && message.trim() !== "";

  return (
    <div style={viewStyle}>
      <div style={captionStyle}>staging area</div>
      <p style={introStyle}>
        checking a file stages all of it. git only commits what's staged, not everything that changed. click a row to
        see exactly what changed, and stage or discard it piece by piece.
      </p>

      {files.length === 0 ? (
        <div style={emptyStyle}>no changed files, your working directory is clean.</div>
      ) : (
        <FileList files={files} busy={busy} onToggle={onToggle} onOpenFile={onOpenFile} />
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

/** A row's height, its 1 px line above included: 10 px of padding above and below a 17 px line. */
export const FILE_ROW_HEIGHT_PX = 38;

/** Rows kept mounted beyond each edge of the window, and the step the mounted range moves by while scrolling. */
const REACH_ROWS = 30;

interface FileListProps {
  files: FileStatus[];
  busy: boolean;
  onToggle: (file: FileStatus) => void;
  onOpenFile: (file: FileStatus) => void;
}

/**
 * The list box. It takes the height of all its rows, so the scroll bar stays honest, but only the rows in reach are
 * mounted, each placed where it belongs. The row whose checkbox has the keyboard's focus stays mounted while
 * scrolled out of reach (kept by its path, which survives a new status), so the keyboard never loses its place.
 */
function FileList({ files, busy, onToggle, onOpenFile }: FileListProps) {
  const listRef = useRef<HTMLUListElement>(null);
  const reach = useWindowedRows(listRef, {
    rowHeight: FILE_ROW_HEIGHT_PX,
    overscan: REACH_ROWS,
    remeasure: files.length,
  });
  const [focusedPath, setFocusedPath] = useState<string | null>(null);
  const held = useMemo(
    () => (focusedPath === null ? -1 : files.findIndex((file) => file.path === focusedPath)),
    [files, focusedPath],
  );
  const indexes = rowsToMount(reach, files.length, held < 0 ? null : held);

  // The file of the row an event came from: that row is in the document, so it is one of the rows mounted.
  const rowOf = (target: EventTarget) => {
    const path = (target as Element).closest?.("[data-path]")?.getAttribute("data-path");
    if (path == null) return undefined;
    const index = indexes.find((row) => files[row]!.path === path);
    return index === undefined ? undefined : files[index];
  };
  const onClick = (event: MouseEvent) => {
    // The checkbox stages; it never opens the file.
    if ((event.target as Element).closest("input")) return;
    const file = rowOf(event.target);
    if (file) onOpenFile(file);
  };
  const onChange = (event: ChangeEvent<HTMLUListElement>) => {
    const file = rowOf(event.target);
    if (file) onToggle(file);
  };
  const onFocus = (event: FocusEvent) => setFocusedPath(rowOf(event.target)?.path ?? null);
  const onBlur = () => setFocusedPath(null);

  return (
    <ul
      ref={listRef}
      style={{ ...listStyle, height: files.length * FILE_ROW_HEIGHT_PX }}
      onClick={onClick}
      onChange={onChange}
      onFocus={onFocus}
      onBlur={onBlur}
    >
      {indexes.map((index) => (
        // Names that are not UTF-8 may read alike (and as another file's): such a row is keyed by its place too.
        <FileRow key={rowKey(files[index]!, index)} file={files[index]!} index={index} busy={busy} />
      ))}
    </ul>
  );
}

// The checkboxes report to the list's one handler; this keeps React from taking them as read-only.
const reportToList = () => {};

const rowKey = (file: FileStatus, index: number) => (file.pathLossy ? `${index}\u0000${file.path}` : file.path);

const FileRow = memo(function FileRow({ file, index, busy }: { file: FileStatus; index: number; busy: boolean }) {
  const color = statusLabelColor(file.statusLabel);
  return (
    <li
      data-path={file.path}
      style={{ ...(index === 0 ? rowStyle : separatedRowStyle), top: index * FILE_ROW_HEIGHT_PX }}
    >
      <input
        type="checkbox"
        aria-label={file.path}
        checked={file.staged}
        disabled={busy || file.pathLossy}
        title={file.pathLossy ? LOSSY_PATH_TITLE : undefined}
        onChange={reportToList}
        style={file.pathLossy ? lossyCheckboxStyle : checkboxStyle}
      />
      <span
        style={{
          ...dotStyle,
          background: color,
          boxShadow: `0 0 6px 1px color-mix(in srgb, ${color} 55%, transparent)`,
        }}
      />
      <span style={pathStyle} title={file.pathLossy ? LOSSY_PATH_TITLE : file.path}>
        {file.path}
      </span>
      {file.pathLossy && (
        <span style={lossyMarkStyle} title={LOSSY_PATH_TITLE}>
          {LOSSY_PATH_MARK}
        </span>
      )}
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
  position: "relative",
  boxSizing: "content-box",
  listStyle: "none",
  margin: "0 0 16px",
  padding: 0,
  border: "1px solid var(--border)",
  borderRadius: 10,
  overflow: "hidden",
};

const rowStyle: CSSProperties = {
  position: "absolute",
  left: 0,
  right: 0,
  boxSizing: "border-box",
  height: FILE_ROW_HEIGHT_PX,
  display: "flex",
  alignItems: "center",
  gap: 10,
  padding: "0 12px",
  cursor: "pointer",
};

const separatedRowStyle: CSSProperties = { ...rowStyle, borderTop: "1px solid var(--border)" };

const checkboxStyle: CSSProperties = { margin: 0, cursor: "pointer" };

const lossyCheckboxStyle: CSSProperties = { margin: 0, cursor: "default" };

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

const lossyMarkStyle: CSSProperties = { fontSize: 11, color: "var(--danger)", flexShrink: 0 };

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
