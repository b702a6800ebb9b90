// Where a reset or revert takes the branch: the commit it is on now, the commit whose content it will match,
// and the commits in between.
import type { CSSProperties } from "react";
import type { CommitActionContext, CommitRef } from "../graph/commitAction";
import { shortHash } from "../shared/commits";
import { truncateText } from "./truncateText";

export interface CommitMovePreviewProps {
  context: CommitActionContext;
  /** The caption of the target's card. */
  afterCaption: string;
  /** The caption above the list of commits moved past. */
  listCaption: string;
}

export function CommitMovePreview({ context, afterCaption, listCaption }: CommitMovePreviewProps) {
  const more = context.affectedMore;
  return (
    <div style={{ marginBottom: 14 }}>
      <div style={cardRowStyle}>
        <CommitCard caption="now" commit={context.head} style={nowCardStyle} />
        <svg width={14} height={14} viewBox="0 0 14 14" aria-hidden="true" style={arrowStyle}>
          <path
            d="M 2 7 H 12 M 8 3 L 12 7 L 8 11"
            fill="none"
            stroke="var(--text-muted)"
            strokeWidth={2}
            strokeLinecap="round"
            strokeLinejoin="round"
          />
        </svg>
        <CommitCard caption={afterCaption} commit={context.target} style={afterCardStyle} />
      </div>
      <div style={listCaptionStyle}>{listCaption}</div>
      <ul style={listStyle}>
        {context.affected.map((commit, index) => (
          <li key={commit.hash} style={index === 0 ? listLineStyle : { ...listLineStyle, ...dividedStyle }}>
            <span style={listHashStyle}>{shortHash(commit.hash)}</span>
            <span style={listMessageStyle}>{commit.message}</span>
          </li>
        ))}
        {more > 0 && (
          <li style={context.affected.length === 0 ? moreLineStyle : { ...moreLineStyle, ...dividedStyle }}>
            +{more} more commit{more === 1 ? "" : "s"}
          </li>
        )}
      </ul>
    </div>
  );
}

function CommitCard({ caption, commit, style }: { caption: string; commit: CommitRef; style: CSSProperties }) {
  return (
    <div style={{ ...cardStyle, ...style }}>
      <div style={cardCaptionStyle}>{caption}</div>
      <div style={cardHashStyle}>{shortHash(commit.hash)}</div>
      <div style={cardMessageStyle} title={commit.message}>
        {truncateText(commit.message, 48)}
      </div>
    </div>
  );
}

// The cards stretch to the taller one's height; the arrow between them sits at their middle.
const arrowStyle: CSSProperties = { flexShrink: 0, alignSelf: "center" };

const cardRowStyle: CSSProperties = {
  display: "flex",
  alignItems: "stretch",
  gap: 8,
  marginBottom: 12,
};

const cardStyle: CSSProperties = {
  flex: "1 1 0",
  minWidth: 0,
  padding: "7px 10px",
  borderRadius: 8,
};

const nowCardStyle: CSSProperties = { background: "var(--surface-2)", border: "1px solid var(--border)" };

const afterCardStyle: CSSProperties = {
  background: "color-mix(in srgb, var(--lane-4) 10%, var(--surface-2))",
  border: "1px solid color-mix(in srgb, var(--lane-4) 35%, transparent)",
};

const cardCaptionStyle: CSSProperties = {
  fontSize: 10,
  fontWeight: 600,
  color: "var(--text-muted)",
  marginBottom: 3,
};

const cardHashStyle: CSSProperties = {
  fontSize: 11.5,
  fontFamily: "ui-monospace, monospace",
  color: "var(--text-muted)",
};

const cardMessageStyle: CSSProperties = {
  fontSize: 12,
  color: "var(--text-primary)",
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
};

const listCaptionStyle: CSSProperties = { fontSize: 11, color: "var(--text-muted)", marginBottom: 6 };

const listStyle: CSSProperties = {
  listStyle: "none",
  margin: 0,
  padding: 0,
  borderRadius: 8,
  border: "1px solid var(--border)",
  background: "var(--surface-0)",
  maxHeight: 130,
  overflowY: "auto",
};

const listLineStyle: CSSProperties = {
  display: "flex",
  alignItems: "baseline",
  gap: 8,
  padding: "6px 10px",
  fontSize: 11.5,
  minWidth: 0,
};

const dividedStyle: CSSProperties = { borderTop: "1px solid var(--border)" };

const listHashStyle: CSSProperties = {
  fontFamily: "ui-monospace, monospace",
  color: "var(--text-muted)",
  flexShrink: 0,
};

const listMessageStyle: CSSProperties = {
  color: "var(--text-secondary)",
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
  minWidth: 0,
};

const moreLineStyle: CSSProperties = { padding: "6px 10px", fontSize: 11, color: "var(--text-muted)" };
