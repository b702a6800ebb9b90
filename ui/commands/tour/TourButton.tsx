// The header's "?" button, which starts the guided tour from its first step. It is never disabled.
import type { CSSProperties } from "react";

export function TourButton({ onClick }: { onClick: () => void }) {
  return (
    <button type="button" title="take the tour" aria-label="take the tour" style={style} onClick={onClick}>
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
