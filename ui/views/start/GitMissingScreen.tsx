// Shown instead of everything else while git cannot be run: says why the program needs it, links to git's
// download page and lets the user ask again once it is installed.
import type { CSSProperties } from "react";
import { backendApi } from "../../commands/backendApi";
import { Logo } from "../shared/Logo";
import { GIT_DOWNLOAD_URL } from "./links";

export interface GitMissingScreenProps {
  onRetry: () => void;
}

export function GitMissingScreen({ onRetry }: GitMissingScreenProps) {
  // A browser that cannot be opened leaves nothing to tell the user here.
  const getGit = () => {
    backendApi.openExternalUrl(GIT_DOWNLOAD_URL).catch(() => {});
  };

  return (
    <main style={screenStyle}>
      <div style={columnStyle}>
        <Logo size={40} style={{ margin: "0 auto" }} />
        <h1 style={headingStyle}>git isn't installed</h1>
        <p style={textStyle}>
          Quarvel runs the real git on your machine, so it needs git installed first. install it, then come back here.
        </p>
        <div style={buttonRowStyle}>
          <button type="button" style={getGitStyle} onClick={getGit}>
            get git
          </button>
          <button type="button" style={retryStyle} onClick={onRetry}>
            i installed it, check again
          </button>
        </div>
      </div>
    </main>
  );
}

const screenStyle: CSSProperties = {
  height: "100%",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  padding: 40,
  background: "var(--surface-0)",
};

const columnStyle: CSSProperties = { maxWidth: 380, textAlign: "center" };

const headingStyle: CSSProperties = { fontSize: 19, margin: "16px 0 8px" };

const textStyle: CSSProperties = {
  fontSize: 13.5,
  color: "var(--text-secondary)",
  lineHeight: 1.6,
  margin: "0 0 22px",
};

const buttonRowStyle: CSSProperties = { display: "flex", gap: 10, justifyContent: "center" };

const buttonBase: CSSProperties = {
  padding: "10px 18px",
  borderRadius: 10,
  fontSize: 13.5,
  fontWeight: 600,
  cursor: "pointer",
};

const getGitStyle: CSSProperties = {
  ...buttonBase,
  border: "none",
  color: "white",
  background: "linear-gradient(135deg, var(--lane-3), var(--lane-1))",
};

const retryStyle: CSSProperties = {
  ...buttonBase,
  border: "1px solid var(--border)",
  background: "none",
  color: "var(--text-primary)",
};
