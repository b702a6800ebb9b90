// The header's "?" button, which starts the guided tour from its first step. It is never disabled.
import type { CSSProperties } from "react";

const TOUR_BUTTON_ID = "take-the-tour";

/** The header's tour button, where focus goes when the tour or the welcome closes with nothing else to go to. */
export const tourButton = () => document.getElementById(TOUR_BUTTON_ID);

export function TourButton({ onClick }: { onClick: () => void }) {
  return (
    <button
      type="button"
      id={TOUR_BUTTON_ID}
      title="take the tour"
      aria-label="take the tour"
      style={style}
      onClick={onClick}
    >
      ?
    </button>
  );
}

const style: CSSProperties = {
  width: 26,
  height: 26,
  borderRadius: "50%",
  border: "1px solid var(--border)",
  background: "none",
  color: "var(--text-muted)",
  fontSize: 12,
  fontWeight: 700,
  padding: 0,
  cursor: "pointer",
};
