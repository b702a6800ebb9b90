// The frame every dialog of the page shares: a card centred over a darkened window, with a title row. The card
// springs in and out; mount it inside AnimatePresence so that its leaving animation plays.
import { motion } from "motion/react";
import { useId, type CSSProperties, type ReactNode } from "react";

export interface DialogFrameProps {
  title: string;
  /** The card's width in pixels. */
  width: number;
  /** Called by a click on the backdrop (not on the card); absent means the backdrop does nothing. */
  onBackdropClick?: () => void;
  /** The card's greatest height (a CSS length); beyond it the card scrolls. */
  maxHeight?: string;
  children: ReactNode;
}

export function DialogFrame({ title, width, onBackdropClick, maxHeight, children }: DialogFrameProps) {
  const titleId = useId();
  return (
    <motion.div
      style={backdropStyle}
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      exit={{ opacity: 0 }}
      onClick={onBackdropClick}
    >
      <motion.div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        style={maxHeight === undefined ? { ...cardStyle, width } : { ...cardStyle, width, maxHeight }}
        initial={{ opacity: 0, scale: 0.95, y: 8 }}
        animate={{ opacity: 1, scale: 1, y: 0 }}
        exit={{ opacity: 0, scale: 0.95 }}
        transition={{ type: "spring", stiffness: 400, damping: 32 }}
        onClick={(event) => event.stopPropagation()}
      >
        <div style={titleRowStyle}>
          <span style={titleDotStyle} aria-hidden="true" />
          <h2 id={titleId} style={titleStyle}>
            {title}
          </h2>
        </div>
        {children}
      </motion.div>
    </motion.div>
  );
}

const backdropStyle: CSSProperties = {
  position: "fixed",
  inset: 0,
  background: "rgba(0, 0, 0, 0.5)",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  zIndex: 100,
};

const cardStyle: CSSProperties = {
  maxWidth: "calc(100vw - 32px)",
  maxHeight: "calc(100vh - 32px)",
  overflowY: "auto",
  borderRadius: 14,
  border: "1px solid var(--border)",
  background: "var(--surface-1)",
  boxShadow: "0 24px 60px rgba(0, 0, 0, 0.4)",
  padding: 22,
  color: "var(--text-primary)",
};

const titleRowStyle: CSSProperties = { display: "flex", alignItems: "center", gap: 8, marginBottom: 10 };

const titleDotStyle: CSSProperties = {
  width: 8,
  height: 8,
  borderRadius: "50%",
  flexShrink: 0,
  background: "var(--lane-4)",
  boxShadow: "0 0 6px 1px color-mix(in srgb, var(--lane-4) 55%, transparent)",
};

const titleStyle: CSSProperties = { fontSize: 15, fontWeight: 700, margin: 0 };

/** The secondary button of every dialog ("cancel"). */
export const secondaryButtonStyle: CSSProperties = {
  padding: "8px 16px",
  borderRadius: 8,
  border: "1px solid var(--border)",
  background: "none",
  color: "var(--text-secondary)",
  fontSize: 13,
  cursor: "pointer",
};

/** A confirmation of a risky history change. */
export const riskyButtonStyle: CSSProperties = {
  padding: "8px 16px",
  borderRadius: 8,
  border: "none",
  background: "linear-gradient(135deg, var(--lane-4), var(--lane-2))",
  color: "#fff",
  fontSize: 13,
  fontWeight: 600,
  cursor: "pointer",
};
