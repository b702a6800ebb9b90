// The learning-mode switch: a label and a sliding knob. It only proposes the opposite of its value.
import { motion } from "motion/react";
import type { CSSProperties } from "react";

export interface LearningModeSwitchProps {
  value: boolean;
  onChange: (on: boolean) => void;
}

export function LearningModeSwitch({ value, onChange }: LearningModeSwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={value}
      aria-label="learning mode"
      data-tour="learning-mode"
      title={value ? "learning mode is on, click to turn off" : "learning mode is off, click to turn on"}
      style={buttonStyle}
      onClick={() => onChange(!value)}
    >
      {/* The label gives way in a narrow window; the switch keeps it as its name. */}
      <span
        className="learning-mode-label"
        style={{ ...labelStyle, color: value ? "var(--text-primary)" : "var(--text-muted)" }}
      >
        learning mode
      </span>
      <span
        style={{
          ...trackStyle,
          background: value ? "var(--lane-1)" : "var(--surface-2)",
          border: value ? "1px solid color-mix(in srgb, var(--lane-1) 60%, transparent)" : "1px solid var(--border)",
        }}
      >
        <motion.span
          style={knobStyle}
          initial={false}
          animate={{ left: value ? 16 : 2 }}
          transition={{ type: "spring", stiffness: 500, damping: 30 }}
        />
      </span>
    </button>
  );
}

const buttonStyle: CSSProperties = {
  border: "none",
  background: "transparent",
  padding: 0,
  display: "flex",
  alignItems: "center",
  gap: 8,
  cursor: "pointer",
};

const labelStyle: CSSProperties = { fontSize: 12.5, fontWeight: 500 };

const trackStyle: CSSProperties = {
  position: "relative",
  display: "block",
  width: 34,
  height: 19,
  boxSizing: "border-box",
  borderRadius: 999,
  transition: "background 0.15s",
  flexShrink: 0,
};

const knobStyle: CSSProperties = {
  position: "absolute",
  top: 1.5,
  width: 14,
  height: 14,
  borderRadius: "50%",
  background: "#fff",
  boxShadow: "0 1px 3px rgba(0,0,0,0.3)",
};
