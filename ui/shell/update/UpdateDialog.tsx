// "update available": the new version, its release notes as plain text, and the way to download and restart.
// While the install runs nothing here takes a click, and the download's progress shows under the notes.
import { motion } from "motion/react";
import type { CSSProperties } from "react";
import type { PendingUpdate } from "./updaterClient";
import type { DownloadProgress } from "./useUpdater";

export interface UpdateDialogProps {
  update: PendingUpdate | null;
  dismissed: boolean;
  installing: boolean;
  error: string | null;
  /** The download's progress while an install runs, when it is known. */
  progress?: DownloadProgress | null;
  onDismiss: () => void;
  onInstall: () => void;
}

/** The share of the package received, 0 to 1, or null while its length is unknown. */
export function downloadedShare(progress: DownloadProgress): number | null {
  if (progress.total === null || progress.total <= 0) return null;
  return Math.min(1, progress.received / progress.total);
}

export function UpdateDialog({
  update,
  dismissed,
  installing,
  error,
  progress,
  onDismiss,
  onInstall,
}: UpdateDialogProps) {
  if (update === null || dismissed) return null;
  const notes = typeof update.body === "string" && update.body !== "" ? update.body : null;
  const share = installing && progress ? downloadedShare(progress) : null;
  const cursor = installing ? "default" : "pointer";
  return (
    <motion.div
      style={backdropStyle}
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      data-testid="update-backdrop"
      onClick={() => {
        if (!installing) onDismiss();
      }}
    >
      <motion.div
        role="dialog"
        aria-modal="true"
        aria-labelledby="update-title"
        style={cardStyle}
        initial={{ opacity: 0, scale: 0.95, y: 8 }}
        animate={{ opacity: 1, scale: 1, y: 0 }}
        transition={{ type: "spring", stiffness: 400, damping: 32 }}
        onClick={(event) => event.stopPropagation()}
      >
        <div style={headingRowStyle}>
          <span aria-hidden="true" style={dotStyle} />
          <h2 id="update-title" style={headingStyle}>
            update available
          </h2>
        </div>
        <p style={lineStyle}>
          quarvel {update.version} is out (you're on {update.currentVersion}).
        </p>
        {notes !== null && (
          <div style={notesStyle} data-testid="release-notes">
            {notes}
          </div>
        )}
        {installing && progress && (
          <div
            role="progressbar"
            aria-label="download"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={share === null ? undefined : Math.round(share * 100)}
            style={barStyle}
          >
            <div
              style={{
                ...barFillStyle,
                width: share === null ? "100%" : `${share * 100}%`,
                opacity: share === null ? 0.4 : 1,
              }}
            />
          </div>
        )}
        {error && <div style={errorStyle}>{error}</div>}
        <div style={buttonRowStyle}>
          <button type="button" disabled={installing} style={{ ...laterStyle, cursor }} onClick={onDismiss}>
            later
          </button>
          <button
            type="button"
            disabled={installing}
            style={{ ...installStyle, cursor, opacity: installing ? 0.6 : 1 }}
            onClick={onInstall}
          >
            {installing ? "installing…" : "download & restart"}
          </button>
        </div>
      </motion.div>
    </motion.div>
  );
}

const backdropStyle: CSSProperties = {
  position: "fixed",
  inset: 0,
  background: "rgba(0,0,0,0.5)",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  zIndex: 100,
};

const cardStyle: CSSProperties = {
  width: 420,
  boxSizing: "border-box",
  borderRadius: 14,
  border: "1px solid var(--border)",
  background: "var(--surface-1)",
  boxShadow: "0 24px 60px rgba(0,0,0,0.4)",
  padding: 22,
  color: "var(--text-primary)",
};

const headingRowStyle: CSSProperties = { display: "flex", alignItems: "center", gap: 8, marginBottom: 10 };

const dotStyle: CSSProperties = {
  width: 8,
  height: 8,
  borderRadius: "50%",
  background: "var(--lane-4)",
  boxShadow: "0 0 6px 1px color-mix(in srgb, var(--lane-4) 55%, transparent)",
  flexShrink: 0,
};

const headingStyle: CSSProperties = { margin: 0, fontSize: 15, fontWeight: 700 };

const lineStyle: CSSProperties = {
  margin: "0 0 12px",
  fontSize: 13.5,
  color: "var(--text-secondary)",
  lineHeight: 1.55,
};

const notesStyle: CSSProperties = {
  padding: 12,
  borderRadius: 8,
  background: "var(--surface-0)",
  border: "1px solid var(--border)",
  fontSize: 12.5,
  color: "var(--text-secondary)",
  lineHeight: 1.5,
  marginBottom: 20,
  whiteSpace: "pre-wrap",
  overflowWrap: "anywhere",
  maxHeight: 160,
  overflowY: "auto",
};

const barStyle: CSSProperties = {
  height: 4,
  borderRadius: 2,
  background: "var(--surface-2)",
  overflow: "hidden",
  marginBottom: 12,
};

const barFillStyle: CSSProperties = {
  height: "100%",
  background: "linear-gradient(90deg, var(--lane-4), var(--lane-2))",
  transition: "width 0.15s",
};

const errorStyle: CSSProperties = { fontSize: 12, color: "var(--danger)", marginBottom: 12, overflowWrap: "anywhere" };

const buttonRowStyle: CSSProperties = { display: "flex", justifyContent: "flex-end", gap: 8 };

const buttonBase: CSSProperties = { padding: "8px 16px", borderRadius: 8, fontSize: 13 };

const laterStyle: CSSProperties = {
  ...buttonBase,
  border: "1px solid var(--border)",
  background: "none",
  color: "var(--text-secondary)",
};

const installStyle: CSSProperties = {
  ...buttonBase,
  border: "none",
  background: "linear-gradient(135deg, var(--lane-4), var(--lane-2))",
  color: "#fff",
  fontWeight: 600,
};
