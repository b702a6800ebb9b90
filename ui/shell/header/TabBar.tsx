// The tab switch above the content area. The active tab's pill is one shared element that slides from the old
// tab to the new one.
import { motion } from "motion/react";
import type { CSSProperties } from "react";
import type { AppTab } from "../frameTypes";

/** Each tab's label, in the order the bar shows them; a tab without one fails to compile. */
const TAB_LABELS: Record<AppTab, string> = {
  graph: "graph",
  commit: "commit",
  branches: "branches",
  stash: "stash",
};

export const APP_TABS: ReadonlyArray<{ key: AppTab; label: string }> = (Object.keys(TAB_LABELS) as AppTab[]).map(
  (key) => ({ key, label: TAB_LABELS[key] }),
);

export interface TabBarProps {
  active: AppTab;
  /** Raised with the clicked tab's key, also for the tab already shown. */
  onChange: (tab: AppTab) => void;
}

export function TabBar({ active, onChange }: TabBarProps) {
  return (
    <div data-tour="tab-bar" style={outerStyle}>
      <div role="tablist" style={trackStyle}>
        {APP_TABS.map((tab) => {
          const isActive = tab.key === active;
          return (
            <button
              key={tab.key}
              type="button"
              role="tab"
              aria-selected={isActive}
              style={{
                ...buttonStyle,
                fontWeight: isActive ? 600 : 500,
                color: isActive ? "var(--text-primary)" : "var(--text-muted)",
              }}
              onClick={() => onChange(tab.key)}
            >
              {isActive && (
                <motion.span
                  layoutId="tab-pill"
                  style={pillStyle}
                  transition={{ type: "spring", stiffness: 500, damping: 34 }}
                />
              )}
              <span style={labelStyle}>{tab.label}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

const outerStyle: CSSProperties = { padding: "14px 20px 10px", flexShrink: 0 };

const trackStyle: CSSProperties = {
  display: "inline-flex",
  gap: 2,
  padding: 3,
  borderRadius: 11,
  background: "var(--surface-2)",
};

const buttonStyle: CSSProperties = {
  position: "relative",
  border: "none",
  background: "none",
  padding: "6px 16px",
  borderRadius: 8,
  fontSize: 13,
  cursor: "pointer",
  transition: "color 0.15s",
};

const pillStyle: CSSProperties = {
  position: "absolute",
  inset: 0,
  borderRadius: 8,
  background: "color-mix(in srgb, white 14%, var(--surface-2))",
  border: "1px solid color-mix(in srgb, var(--text-primary) 8%, transparent)",
  boxShadow: "var(--shadow-sm)",
};

const labelStyle: CSSProperties = { position: "relative" };
