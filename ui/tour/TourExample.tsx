// A tour step's worked example, and the picture of a paused conflict that the conflict step shows.
import type { CSSProperties } from "react";

export interface TourExampleProps {
  lines: readonly string[];
}

/** Numbers the numbered lines only: a bullet takes no number and does not advance the count. */
export function exampleMarks(lines: readonly string[]): Array<{ bullet: boolean; mark: string; text: string }> {
  let count = 0;
  return lines.map((line) =>
    line.startsWith("•")
      ? { bullet: true, mark: "·", text: line.slice(1).trim() }
      : { bullet: false, mark: String(++count), text: line },
  );
}

export function TourExample({ lines }: TourExampleProps) {
  return (
    <div style={boxStyle}>
      <div style={headingStyle}>example</div>
      <ol style={listStyle}>
        {exampleMarks(lines).map((line, index) => (
          <li key={index} style={lineStyle}>
            <span aria-hidden="true" style={line.bullet ? bulletStyle : badgeStyle}>
              {line.mark}
            </span>
            <span>{line.text}</span>
          </li>
        ))}
      </ol>
    </div>
  );
}

export function TourConflictMock() {
  return (
    <div style={boxStyle}>
      <div style={headingStyle}>what it looks like</div>
      <div style={mockRowStyle}>
        <ul style={fileListStyle}>
          <li>auth.js</li>
          <li>config.json</li>
        </ul>
        <div style={chipsStyle}>
          <span style={abortChipStyle}>abort</span>
          <span style={continueChipStyle}>continue</span>
        </div>
      </div>
    </div>
  );
}

// Set a size smaller than the card's text, so a long example keeps its card within the window.
const boxStyle: CSSProperties = {
  marginTop: 12,
  padding: "8px 10px",
  borderRadius: 10,
  background: "var(--surface-0)",
  border: "1px solid var(--border)",
};

const headingStyle: CSSProperties = {
  fontSize: 10,
  fontWeight: 700,
  letterSpacing: 0.6,
  textTransform: "uppercase",
  color: "var(--text-muted)",
  marginBottom: 6,
};

const listStyle: CSSProperties = { listStyle: "none", margin: 0, padding: 0, display: "grid", gap: 5 };

const lineStyle: CSSProperties = {
  display: "flex",
  alignItems: "flex-start",
  gap: 7,
  fontSize: 12,
  lineHeight: 1.45,
  color: "var(--text-secondary)",
};

const badgeStyle: CSSProperties = {
  flexShrink: 0,
  width: 16,
  height: 16,
  marginTop: 1,
  borderRadius: "50%",
  display: "inline-flex",
  alignItems: "center",
  justifyContent: "center",
  fontSize: 9.5,
  fontWeight: 700,
  color: "var(--lane-1)",
  background: "color-mix(in srgb, var(--lane-1) 16%, var(--surface-0))",
};

const bulletStyle: CSSProperties = {
  flexShrink: 0,
  width: 16,
  textAlign: "center",
  fontWeight: 700,
  color: "var(--text-muted)",
};

const mockRowStyle: CSSProperties = { display: "flex", alignItems: "center", justifyContent: "space-between", gap: 10 };

const fileListStyle: CSSProperties = {
  listStyle: "none",
  margin: 0,
  padding: 0,
  display: "grid",
  gap: 4,
  fontFamily: "ui-monospace, monospace",
  fontSize: 12,
  color: "var(--danger)",
};

const chipsStyle: CSSProperties = { display: "flex", gap: 6 };

const chipBase: CSSProperties = { fontSize: 11, fontWeight: 600, borderRadius: 7, padding: "4px 10px" };

const abortChipStyle: CSSProperties = { ...chipBase, color: "var(--danger)", border: "1px solid var(--danger)" };

const continueChipStyle: CSSProperties = {
  ...chipBase,
  color: "var(--text-muted)",
  background: "var(--surface-2)",
  border: "1px solid var(--border)",
  opacity: 0.6,
};
