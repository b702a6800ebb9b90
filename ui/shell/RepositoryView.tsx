// The repository view's frame: the header, the body (commands sidebar, the main column with its tab bar and the
// tab's content, the explanation panel in learning mode) and the raw console bar. It holds no state: App hands it
// the pieces to place, and a piece that is not given leaves no gap behind.
import type { CSSProperties, ReactNode } from "react";
import { Logo } from "../views/shared";
import { BranchName } from "./header/BranchName";

export interface RepositoryViewProps {
  /** The open repository's folder name and current branch, as the header shows them. */
  name: string;
  currentBranch: string;
  /** Beside the logo. */
  versionBadge?: ReactNode;
  /** After the current-branch pill. */
  branchStatus?: ReactNode;
  /** The right group, left to right; "switch repo" always comes last. */
  undoCluster?: ReactNode;
  learningModeSwitch?: ReactNode;
  tourButton?: ReactNode;
  onSwitchRepo: () => void;
  sidebar?: ReactNode;
  tabBar?: ReactNode;
  /** The active tab's content; it scrolls on its own. */
  content: ReactNode;
  /** Names the content shown: each new one starts from its top, not where the one before was scrolled to. */
  contentKey?: string;
  /** The explanation panel, given only while learning mode is on. */
  panel?: ReactNode;
  console?: ReactNode;
  /** The dialogs, drawn after the three rows. */
  dialogs?: ReactNode;
  /** Drawn after the dialogs: the welcome dialog, the tour and the update dialog. */
  overlays?: ReactNode;
}

export function RepositoryView(props: RepositoryViewProps) {
  return (
    <div style={columnStyle}>
      <header style={headerStyle}>
        <div style={leftGroupStyle}>
          <span style={fixedStyle}>
            <Logo size={26} glow />
          </span>
          <span style={fixedStyle}>{props.versionBadge}</span>
          <div style={nameRowStyle}>
            <span style={nameStyle} title={props.name}>
              {props.name}
            </span>
            <BranchName name={props.currentBranch} style={branchPillStyle} />
            <span style={fixedStyle}>{props.branchStatus}</span>
          </div>
        </div>
        <div style={rightGroupStyle}>
          {props.undoCluster}
          {props.learningModeSwitch}
          {props.tourButton}
          <button type="button" style={switchRepoStyle} onClick={props.onSwitchRepo}>
            switch repo
          </button>
        </div>
      </header>
      <div style={bodyStyle}>
        {props.sidebar}
        <main style={mainColumnStyle}>
          {props.tabBar}
          <div key={props.contentKey} style={contentStyle}>
            {props.content}
          </div>
        </main>
        {props.panel}
      </div>
      {props.console}
      {props.dialogs}
      {props.overlays}
    </div>
  );
}

const columnStyle: CSSProperties = {
  height: "100%",
  display: "flex",
  flexDirection: "column",
  background: "var(--surface-0)",
  color: "var(--text-primary)",
};

const headerStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  justifyContent: "space-between",
  // The two groups never meet: at the window's narrowest the names give way, cut with an ellipsis.
  gap: 16,
  padding: "10px 20px",
  borderBottom: "1px solid var(--border)",
  background: "var(--surface-1)",
  boxShadow: "var(--shadow-sm)",
  position: "relative",
  zIndex: 1,
  flexShrink: 0,
};

const leftGroupStyle: CSSProperties = { display: "flex", alignItems: "center", gap: 10, minWidth: 0, flex: "1 1 auto" };

/** A header piece that keeps its size; only the repository's and the branch's names shrink. */
const fixedStyle: CSSProperties = { display: "inline-flex", alignItems: "center", flexShrink: 0 };

const nameRowStyle: CSSProperties = { display: "flex", alignItems: "baseline", gap: 8, minWidth: 0, flex: "1 1 auto" };

// At the window's narrowest the repository's name gives way before the branch's, down to a readable beginning.
const nameStyle: CSSProperties = {
  fontWeight: 700,
  fontSize: 14,
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
  minWidth: "6.5em",
  flexShrink: 4,
};

const branchPillStyle: CSSProperties = {
  fontSize: 11,
  fontWeight: 600,
  color: "var(--lane-1)",
  background: "color-mix(in srgb, var(--lane-1) 14%, var(--surface-1))",
  border: "1px solid color-mix(in srgb, var(--lane-1) 40%, transparent)",
  borderRadius: 999,
  padding: "1px 8px",
  // Cut in its middle, never crushed (see BranchName); a long name stops short of taking the whole header.
  maxWidth: "40em",
  flexShrink: 1,
};

const rightGroupStyle: CSSProperties = { display: "flex", alignItems: "center", gap: 14, flexShrink: 0 };

const switchRepoStyle: CSSProperties = {
  background: "none",
  border: "1px solid var(--border)",
  borderRadius: 7,
  padding: "5px 10px",
  color: "var(--text-muted)",
  fontSize: 12.5,
  cursor: "pointer",
};

const bodyStyle: CSSProperties = { flex: 1, display: "flex", minHeight: 0 };

const mainColumnStyle: CSSProperties = {
  flex: 1,
  minWidth: 0,
  minHeight: 0,
  display: "flex",
  flexDirection: "column",
};

const contentStyle: CSSProperties = { flex: 1, minHeight: 0, overflow: "auto" };
