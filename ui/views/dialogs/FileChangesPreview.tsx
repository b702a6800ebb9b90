// The files an action will add, remove, modify or rename, grouped by what happens to them.
import type { CSSProperties } from "react";
import type { NameStatus } from "../../commands/records";

export interface FileChangesPreviewProps {
  files: NameStatus[];
  loading: boolean;
}

/** The groups in the order they are shown; a file with any other status is left out. */
export const FILE_CHANGE_GROUPS: ReadonlyArray<{ status: NameStatus["status"]; heading: string; color: string }> = [
  { status: "added", heading: "will be added", color: "var(--lane-3)" },
  { status: "deleted", heading: "will be removed", color: "var(--lane-8)" },
  { status: "modified", heading: "will be modified", color: "var(--lane-2)" },
  { status: "renamed", heading: "will be renamed", color: "var(--lane-4)" },
];

export function FileChangesPreview({ files, loading }: FileChangesPreviewProps) {
  if (loading) return <div style={noticeStyle}>loading file changes…</div>;
  if (files.length === 0) return <div style={noticeStyle}>no file changes</div>;

  const groups = FILE_CHANGE_GROUPS.map((group) => ({
    ...group,
    files: files.filter((file) => file.status === group.status),
  })).filter((group) => group.files.length > 0);

  return (
    <div style={boxStyle}>
      {groups.map((group, index) => (
        <section key={group.status} style={index === 0 ? undefined : dividedStyle}>
          <div style={headingStyle}>
            <span style={{ ...dotStyle, background: group.color }} aria-hidden="true" />
            {group.heading} ({group.files.length})
          </div>
          {group.files.map((file, fileIndex) => (
            <div key={`${fileIndex}:${file.path}`} style={fileStyle} title={file.path}>
              {file.path}
            </div>
          ))}
        </section>
      ))}
    </div>
  );
}

const noticeStyle: CSSProperties = {
  textAlign: "center",
  fontSize: 12,
  color: "var(--text-muted)",
  padding: "16px 0",
};

const boxStyle: CSSProperties = {
  borderRadius: 8,
  border: "1px solid var(--border)",
  background: "var(--surface-0)",
  maxHeight: 200,
  overflowY: "auto",
};

const dividedStyle: CSSProperties = { borderTop: "1px solid var(--border)" };

const headingStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 6,
  padding: "6px 10px 2px",
  fontSize: 10,
  fontWeight: 600,
  color: "var(--text-muted)",
};

const dotStyle: CSSProperties = { width: 6, height: 6, borderRadius: "50%", flexShrink: 0 };

const fileStyle: CSSProperties = {
  padding: "4px 10px 4px 22px",
  fontSize: 11.5,
  fontFamily: "ui-monospace, monospace",
  color: "var(--text-secondary)",
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
};
