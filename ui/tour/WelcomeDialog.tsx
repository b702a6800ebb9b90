// The welcome offered once, on the first repository ever opened: take the tour, or skip it. Only its buttons
// close it, and until then the keyboard stays on them.
import { motion } from "motion/react";
import { useRef, type CSSProperties } from "react";
import { Logo } from "../views/shared";
import { TOUR_BACKDROP } from "./placement";
import { tourButton } from "./TourButton";
import { AUTOFOCUS_ATTRIBUTE, useFocusContainment } from "./useFocusContainment";

export interface WelcomeDialogProps {
  onStart: () => void;
  onSkip: () => void;
}

/** Above every other dialog, below the tour. */
export const WELCOME_LAYER = 200;

export function WelcomeDialog({ onStart, onSkip }: WelcomeDialogProps) {
  const backdrop = useRef<HTMLDivElement>(null);
  useFocusContainment(backdrop, tourButton);
  return (
    <motion.div
      ref={backdrop}
      style={backdropStyle}
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      exit={{ opacity: 0 }}
      transition={{ duration: 0.18 }}
    >
      <motion.div
        role="dialog"
        aria-modal="true"
        aria-labelledby="welcome-title"
        style={cardStyle}
        initial={{ opacity: 0, scale: 0.92, y: 10 }}
        animate={{ opacity: 1, scale: 1, y: 0 }}
        exit={{ opacity: 0, scale: 0.92, y: 10 }}
        transition={{ type: "spring", stiffness: 380, damping: 28 }}
      >
        <div style={logoStyle}>
          <Logo size={42} glow />
        </div>
        <h2 id="welcome-title" style={titleStyle}>
          welcome to Quarvel 👋
        </h2>
        <p style={textStyle}>
          new to git, or just want the full walkthrough? it covers every command with a real example: pull, push,
          commit, branches, merge, rebase, and what to do if something conflicts. you can always take it later from the
          header.
        </p>
        <button type="button" style={startStyle} onClick={onStart} {...{ [AUTOFOCUS_ATTRIBUTE]: "" }}>
          show me around
        </button>
        <button type="button" style={skipStyle} onClick={onSkip}>
          I know git, skip it
        </button>
      </motion.div>
    </motion.div>
  );
}

const backdropStyle: CSSProperties = {
  position: "fixed",
  inset: 0,
  zIndex: WELCOME_LAYER,
  background: TOUR_BACKDROP,
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
};

const cardStyle: CSSProperties = {
  width: 340,
  boxSizing: "border-box",
  borderRadius: 16,
  padding: 26,
  textAlign: "center",
  background: "var(--surface-1)",
  border: "1px solid var(--border)",
  boxShadow: "var(--shadow-lg)",
  color: "var(--text-primary)",
};

const logoStyle: CSSProperties = { display: "flex", justifyContent: "center", marginBottom: 12 };

const titleStyle: CSSProperties = { margin: "0 0 8px", fontSize: 18, fontWeight: 700 };

const textStyle: CSSProperties = { margin: "0 0 18px", fontSize: 13, lineHeight: 1.55, color: "var(--text-secondary)" };

const buttonBase: CSSProperties = {
  display: "block",
  width: "100%",
  borderRadius: 9,
  padding: "9px 14px",
  fontSize: 13,
  fontWeight: 600,
  cursor: "pointer",
};

const startStyle: CSSProperties = {
  ...buttonBase,
  border: "none",
  color: "#fff",
  background: "linear-gradient(135deg, var(--lane-3), var(--lane-1))",
  marginBottom: 8,
};

const skipStyle: CSSProperties = {
  ...buttonBase,
  border: "1px solid var(--border)",
  background: "none",
  color: "var(--text-secondary)",
};
