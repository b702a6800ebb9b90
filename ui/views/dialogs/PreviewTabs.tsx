// Two views of what a confirmation will change, the commits and the files, under a pill-shaped switch. The
// chosen tab lasts as long as the widget is shown.
import { useState, type CSSProperties, type ReactNode } from "react";

export interface PreviewTabsProps {
  commitsContent: ReactNode;
  filesContent: ReactNode;
  /** Shown on the files tab when above 0. */
  filesCount: number;
}

type PreviewTab = "commits" | "files";

export function PreviewTabs({ commitsContent, filesContent, filesCount }: PreviewTabsProps) {
  const [tab, setTab] = useState<PreviewTab>("commits");
  const filesLabel = filesCount > 0 ? `files (${filesCount})` : "files";
  return (
    <div style={{ marginBottom: 14 }}>
      <div role="tablist" style={switchStyle}>
        <TabButton label="commits" chosen={tab === "commits"} onChoose={() => setTab("commits")} />
        <TabButton label={filesLabel} chosen={tab === "files"} onChoose={() => setTab("files")} />
      </div>
      <div role="tabpanel">{tab === "commits" ? commitsContent : filesContent}</div>
    </div>
  );
}

function TabButton({ label, chosen, onChoose }: { label: string; chosen: boolean; onChoose: () => void }) {
  return (
    <button
      type="button"
      role="tab"
      aria-selected={chosen}
      onClick={onChoose}
      style={chosen ? chosenTabStyle : otherTabStyle}
    >
      {label}
    </button>
  );
}

const switchStyle: CSSProperties = {
  display: "inline-flex",
  gap: 2,
  padding: 2,
  borderRadius: 8,
  background: "var(--surface-2)",
  marginBottom: 10,
};

const tabStyle: CSSProperties = {
  padding: "4px 12px",
  borderRadius: 6,
  fontSize: 11.5,
  cursor: "pointer",
};

const chosenTabStyle: CSSProperties = {
  ...tabStyle,
  background: "color-mix(in srgb, white 14%, var(--surface-2))",
  border: "1px solid color-mix(in srgb, var(--text-primary) 8%, transparent)",
  boxShadow: "var(--shadow-sm)",
  color: "var(--text-primary)",
  fontWeight: 600,
};

const otherTabStyle: CSSProperties = {
  ...tabStyle,
  background: "none",
  border: "1px solid transparent",
  boxShadow: "none",
  color: "var(--text-muted)",
  fontWeight: 500,
};
