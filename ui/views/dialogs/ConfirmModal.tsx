// The page's one yes/no dialog. It keeps no state: its user decides when it is shown and what the buttons do,
// and mounts it inside AnimatePresence so that it animates out when the user stops drawing it.
import type { CSSProperties, ReactNode } from "react";
import { DialogFrame, riskyButtonStyle, secondaryButtonStyle } from "./DialogFrame";

export interface ConfirmModalProps {
  title: string;
  /** A sentence, or richer content such as the preview tabs. */
  message: ReactNode;
  confirmLabel: string;
  onConfirm: () => void;
  /** Called by "cancel" and by a click on the backdrop (the latter also while busy). */
  onCancel: () => void;
  /** The confirmed action is running: both buttons are disabled. */
  busy?: boolean;
}

export function ConfirmModal({ title, message, confirmLabel, onConfirm, onCancel, busy = false }: ConfirmModalProps) {
  const cursor = busy ? "default" : "pointer";
  return (
    <DialogFrame title={title} width={420} onBackdropClick={onCancel}>
      <div style={messageStyle}>{message}</div>
      <div style={buttonRowStyle}>
        <button type="button" disabled={busy} onClick={onCancel} style={{ ...secondaryButtonStyle, cursor }}>
          cancel
        </button>
        <button
          type="button"
          disabled={busy}
          onClick={onConfirm}
          style={{ ...riskyButtonStyle, cursor, opacity: busy ? 0.6 : 1 }}
        >
          {busy ? "working…" : confirmLabel}
        </button>
      </div>
    </DialogFrame>
  );
}

const messageStyle: CSSProperties = {
  fontSize: 13.5,
  color: "var(--text-secondary)",
  lineHeight: 1.55,
  marginBottom: 20,
};

const buttonRowStyle: CSSProperties = { display: "flex", justifyContent: "flex-end", gap: 8 };
