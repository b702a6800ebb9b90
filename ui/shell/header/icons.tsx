// The header's three line icons: 13 px, drawn in the current text colour on a 24 x 24 box.
import type { ReactNode } from "react";

function LineIcon({ children }: { children: ReactNode }) {
  return (
    <svg
      width={13}
      height={13}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2.3}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      style={{ display: "block", flexShrink: 0 }}
    >
      {children}
    </svg>
  );
}

/** A hook-shaped arrow turning back to the left, on the undo button. */
export function UndoIcon() {
  return (
    <LineIcon>
      <path d="M3 10h10a5 5 0 0 1 0 10H8" />
      <path d="M7 5L3 10l4 5" />
    </LineIcon>
  );
}

/** A check mark, on the version badge while a check has just found nothing new. */
export function CheckIcon() {
  return (
    <LineIcon>
      <path d="M20 6L9 17l-5-5" />
    </LineIcon>
  );
}

/** An exclamation mark without a circle, on the version badge after a failed check. */
export function AlertIcon() {
  return (
    <LineIcon>
      <path d="M12 8v5" />
      <path d="M12 17h.01" />
    </LineIcon>
  );
}
