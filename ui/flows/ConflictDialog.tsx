// A merge, rebase or revert that git paused. The dialog teaches how to resolve a conflicted file and draws what
// its hook knows: the conflicted files, kept current by polling, each with open and "mark as resolved", and the
// abort and continue of the paused operation. When git stopped for a reason other than conflicts (a hook,
// commit signing) it says that reason instead. It can only be left through continue, abort, or leaving the
// repository.
import type { CSSProperties } from "react";
import { rebaseProgressText } from "../explain/catalogue";
import { ConflictMarkerExample } from "../views/dialogs/ConflictMarkerExample";
import { DialogFrame } from "../views/dialogs/DialogFrame";
import { useConflictDialog } from "./useConflictDialog";

export { CONFLICT_POLL_MS, OUTSIDE_REPOSITORY_TEXT, staysInsideRepository } from "./useConflictDialog";

export type ConflictKind = "merge" | "rebase" | "revert";

export interface ConflictDialogProps {
  repoPath: string;
  kind: ConflictKind;
  /** The branch merged or rebased onto, the commit reverted to, or the remote of a pull. */
  target: string;
  /** Git's words when it stopped for a reason other than conflicts; null or missing while it stopped on them. */
  stopReason?: string | null;
  onContinue: () => void;
  onAbort: () => void;
  /** A continue or an abort runs. */
  busy: boolean;
  /** Files an abort would throw away because they changed since the pause: shown for the user to confirm. */
  abortChanges?: string[] | null;
  /** Calls the abort off and keeps those changes. */
  onKeepChanges?: () => void;
}

const TITLES: Record<ConflictKind, string> = {
  merge: "merge conflict",
  rebase: "rebase conflict",
  revert: "revert conflict",
};

function opening(kind: ConflictKind, target: string): string {
  return kind === "merge"
    ? `git paused while merging ${target}. it couldn't combine these files automatically.`
    : kind === "rebase"
      ? `git paused while replaying your commits onto ${target}. it couldn't apply one automatically.`
      : "git paused while reverting a commit that touched the same lines as something after it. it couldn't undo it automatically.";
}

function introduction(kind: ConflictKind, target: string): string {
  return `${opening(kind, target)} the file(s) below have two versions of the same lines, and git needs you to pick which ones stay.`;
}

/** The introduction when git stopped without conflicts: the operation is still under way, for another reason. */
export function stoppedIntroduction(kind: ConflictKind): string {
  return `the ${kind} is still in progress, but git refused to finish it for a reason other than conflicts. fix what it says below, then click continue again, or abort.`;
}

export function ConflictDialog({
  repoPath,
  kind,
  target,
  stopReason = null,
  onContinue,
  onAbort,
  busy,
  abortChanges = null,
  onKeepChanges,
}: ConflictDialogProps) {
  const confirmingAbort = abortChanges !== null && abortChanges.length > 0;
  const { files, progress, error, warnings, stagingPath, openFile, markResolved, checkAgain } = useConflictDialog({
    repoPath,
    kind,
  });
  // Git's reason shows while no file is conflicted: once a file is, the conflicts are what to fix first.
  const stopped = stopReason !== null && files.length === 0;

  const allResolved = files.length === 0;
  const canContinue = !busy && allResolved;

  return (
    <DialogFrame title={TITLES[kind]} width={520} maxHeight="88vh">
      {stopped ? (
        <>
          <p style={introStyle}>{stoppedIntroduction(kind)}</p>
          <pre role="status" aria-label="why git stopped" style={reasonStyle}>
            {stopReason}
          </pre>
        </>
      ) : (
        <p style={introStyle}>{introduction(kind, target)}</p>
      )}

      <div style={guideStyle}>
        <div style={guideHeadingStyle}>how to fix each file</div>
        <ol style={stepsStyle}>
          <li>
            click <strong>open</strong> next to a file below. it opens in your editor.
          </li>
          <li>
            inside, look for blocks that look like this: git left them right in the file to show you both versions.
            watch what each choice would leave behind:
          </li>
        </ol>
        <ConflictMarkerExample target={target} kind={kind} />
        <ol start={3} style={{ ...stepsStyle, marginTop: 10 }}>
          <li>
            in the real file, delete whichever version you don't want,{" "}
            <strong>and delete all three marker lines too</strong>, only your final, clean text should be left.
          </li>
          <li>save the file, come back here, and click "mark as resolved" next to it.</li>
          <li>once every file below is resolved, "continue" lights up.</li>
        </ol>
      </div>

      {error !== null && (
        <div role="alert" style={errorStyle}>
          {error}
        </div>
      )}

      {kind === "rebase" && progress !== null && (
        <div style={progressStyle}>{rebaseProgressText(progress.current, progress.total)}</div>
      )}

      <div style={fileListStyle}>
        {allResolved ? (
          <div style={resolvedStyle}>
            <svg width={13} height={13} viewBox="0 0 13 13" aria-hidden="true">
              <path
                d="M 2.5 7 L 5.5 10 L 10.5 3.5"
                fill="none"
                stroke="currentColor"
                strokeWidth={1.8}
                strokeLinecap="round"
                strokeLinejoin="round"
              />
            </svg>
            every conflict is resolved, ready to continue.
          </div>
        ) : (
          <ul style={listStyle}>
            {files.map((path) => (
              <ConflictRow
                key={path}
                path={path}
                warned={warnings.has(path)}
                staging={stagingPath === path}
                onOpen={() => void openFile(path)}
                onMark={() => void markResolved(path, false)}
                onStageAnyway={() => void markResolved(path, true)}
                onCheckAgain={() => checkAgain(path)}
              />
            ))}
          </ul>
        )}
      </div>

      {confirmingAbort && (
        <div role="alert" style={abortWarningStyle}>
          <div>
            aborting throws away what you changed since the {kind} paused, in {abortChanges.length} file
            {abortChanges.length === 1 ? "" : "s"}:
          </div>
          <ul style={abortFilesStyle}>
            {abortChanges.map((path) => (
              <li key={path} style={monoStyle}>
                {path}
              </li>
            ))}
          </ul>
          <button type="button" disabled={busy} onClick={onKeepChanges} style={keepChangesStyle}>
            keep my changes
          </button>
        </div>
      )}

      <div style={buttonRowStyle}>
        <button
          type="button"
          title={`git ${kind} --abort`}
          disabled={busy}
          onClick={onAbort}
          style={{ ...abortStyle, opacity: busy ? 0.6 : 1, cursor: busy ? "default" : "pointer" }}
        >
          {confirmingAbort ? "abort anyway" : "abort"}
        </button>
        <button
          type="button"
          disabled={!canContinue}
          onClick={onContinue}
          style={{ ...continueStyle, opacity: canContinue ? 1 : 0.5, cursor: canContinue ? "pointer" : "default" }}
        >
          {busy ? "working…" : "continue"}
        </button>
      </div>
    </DialogFrame>
  );
}

interface ConflictRowProps {
  path: string;
  warned: boolean;
  staging: boolean;
  onOpen: () => void;
  onMark: () => void;
  onStageAnyway: () => void;
  onCheckAgain: () => void;
}

function ConflictRow({ path, warned, staging, onOpen, onMark, onStageAnyway, onCheckAgain }: ConflictRowProps) {
  return (
    <li style={rowStyle}>
      <div style={rowLineStyle}>
        <span style={pathStyle} title={path}>
          {path}
        </span>
        <div style={rowButtonsStyle}>
          <button type="button" title="open in your default editor" onClick={onOpen} style={openButtonStyle}>
            open
            <svg width={10} height={10} viewBox="0 0 10 10" aria-hidden="true">
              <path
                d="M 3 7 L 7.5 2.5 M 4 2.5 H 7.5 V 6"
                fill="none"
                stroke="currentColor"
                strokeWidth={1.4}
                strokeLinecap="round"
                strokeLinejoin="round"
              />
            </svg>
          </button>
          <button
            type="button"
            title="stage this file, so continue can go ahead once every file is marked"
            disabled={staging}
            onClick={onMark}
            style={staging ? markButtonBusyStyle : markButtonStyle}
          >
            {staging ? "…" : "mark as resolved"}
          </button>
        </div>
      </div>
      {warned && (
        <div style={warningStyle}>
          <div>
            this file still has conflict markers (<code style={markersStyle}>{"<<<<<<< / ======= / >>>>>>>"}</code>) in
            it, it probably isn't finished yet.
          </div>
          <div style={warningButtonsStyle}>
            <button type="button" onClick={onCheckAgain} style={checkAgainStyle}>
              let me check again
            </button>
            <button
              type="button"
              disabled={staging}
              onClick={onStageAnyway}
              style={{ ...stageAnywayStyle, cursor: staging ? "default" : "pointer" }}
            >
              stage it anyway
            </button>
          </div>
        </div>
      )}
    </li>
  );
}

const MONO = "ui-monospace, monospace";

const introStyle: CSSProperties = {
  margin: "0 0 6px",
  fontSize: 13.5,
  lineHeight: 1.55,
  color: "var(--text-secondary)",
};

const reasonStyle: CSSProperties = {
  margin: "0 0 12px",
  padding: "8px 10px",
  borderRadius: 7,
  border: "1px solid color-mix(in srgb, var(--lane-4) 35%, transparent)",
  background: "color-mix(in srgb, var(--lane-4) 12%, transparent)",
  fontFamily: "ui-monospace, monospace",
  fontSize: 12,
  lineHeight: 1.5,
  color: "var(--text-primary)",
  whiteSpace: "pre-wrap",
  overflowWrap: "anywhere",
  maxHeight: 160,
  overflowY: "auto",
};

const guideStyle: CSSProperties = {
  borderRadius: 8,
  border: "1px solid var(--border)",
  background: "var(--surface-0)",
  padding: "10px 12px",
  marginBottom: 14,
};

const guideHeadingStyle: CSSProperties = {
  fontSize: 11,
  textTransform: "uppercase",
  letterSpacing: 0.7,
  fontWeight: 600,
  color: "var(--text-muted)",
  marginBottom: 8,
};

const stepsStyle: CSSProperties = {
  margin: 0,
  paddingLeft: 18,
  fontSize: 12.5,
  lineHeight: 1.6,
  color: "var(--text-secondary)",
};

const errorStyle: CSSProperties = {
  fontSize: 12,
  color: "var(--danger)",
  background: "color-mix(in srgb, var(--danger) 12%, transparent)",
  border: "1px solid color-mix(in srgb, var(--danger) 35%, transparent)",
  borderRadius: 7,
  padding: "8px 10px",
  marginBottom: 12,
  overflowWrap: "anywhere",
};

const progressStyle: CSSProperties = {
  display: "inline-block",
  fontSize: 12.5,
  color: "var(--text-secondary)",
  background: "var(--surface-2)",
  border: "1px solid var(--border)",
  borderRadius: 7,
  padding: "6px 10px",
  marginBottom: 12,
};

const fileListStyle: CSSProperties = {
  borderRadius: 8,
  border: "1px solid var(--border)",
  background: "var(--surface-0)",
  maxHeight: 140,
  overflowY: "auto",
  marginBottom: 18,
};

const resolvedStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 6,
  color: "var(--lane-3)",
  fontSize: 12.5,
  padding: "10px 12px",
};

const listStyle: CSSProperties = { listStyle: "none", margin: 0, padding: 0 };

const rowStyle: CSSProperties = { padding: "7px 8px 7px 12px", borderTop: "1px solid var(--border)" };

const rowLineStyle: CSSProperties = { display: "flex", alignItems: "center", gap: 8 };

const pathStyle: CSSProperties = {
  flex: "1 1 auto",
  minWidth: 0,
  fontFamily: MONO,
  fontSize: 12.5,
  color: "var(--danger)",
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
};

const rowButtonsStyle: CSSProperties = { display: "flex", gap: 6, flexShrink: 0 };

const openButtonStyle: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  gap: 4,
  fontSize: 11,
  fontWeight: 500,
  color: "var(--text-secondary)",
  border: "1px solid var(--border)",
  background: "none",
  borderRadius: 6,
  padding: "3px 8px",
  cursor: "pointer",
};

const markButtonStyle: CSSProperties = {
  fontSize: 11,
  fontWeight: 600,
  color: "#fff",
  background: "linear-gradient(135deg, var(--lane-3), var(--lane-1))",
  border: "none",
  borderRadius: 6,
  padding: "3px 8px",
  cursor: "pointer",
};

const markButtonBusyStyle: CSSProperties = { ...markButtonStyle, opacity: 0.6, cursor: "default" };

const warningStyle: CSSProperties = {
  marginTop: 7,
  fontSize: 11.5,
  lineHeight: 1.5,
  color: "var(--text-secondary)",
  background: "color-mix(in srgb, var(--lane-4) 12%, transparent)",
  border: "1px solid color-mix(in srgb, var(--lane-4) 35%, transparent)",
  borderRadius: 6,
  padding: "7px 9px",
};

const markersStyle: CSSProperties = { fontFamily: MONO };

const warningButtonsStyle: CSSProperties = { display: "flex", gap: 8, marginTop: 6 };

const checkAgainStyle: CSSProperties = {
  fontSize: 11,
  color: "var(--text-secondary)",
  border: "1px solid var(--border)",
  background: "none",
  borderRadius: 6,
  padding: "3px 8px",
  cursor: "pointer",
};

const stageAnywayStyle: CSSProperties = {
  fontSize: 11,
  fontWeight: 600,
  color: "var(--lane-4)",
  border: "1px solid color-mix(in srgb, var(--lane-4) 50%, var(--border))",
  background: "none",
  borderRadius: 6,
  padding: "3px 8px",
};

const buttonRowStyle: CSSProperties = { display: "flex", justifyContent: "flex-end", gap: 8 };

const actionButtonStyle: CSSProperties = {
  padding: "8px 16px",
  borderRadius: 8,
  fontSize: 13,
  fontWeight: 600,
};

const abortStyle: CSSProperties = {
  ...actionButtonStyle,
  color: "var(--danger)",
  background: "none",
  border: "1px solid color-mix(in srgb, var(--danger) 45%, var(--border))",
};

const continueStyle: CSSProperties = {
  ...actionButtonStyle,
  color: "#fff",
  background: "linear-gradient(135deg, var(--lane-3), var(--lane-1))",
  border: "none",
};

const abortWarningStyle: CSSProperties = {
  margin: "12px 0",
  padding: "10px 12px",
  borderRadius: 8,
  border: "1px solid var(--danger)",
  color: "var(--danger)",
  fontSize: 13,
};

const abortFilesStyle: CSSProperties = {
  margin: "6px 0 8px",
  paddingLeft: 18,
  maxHeight: 120,
  overflowY: "auto",
};

const monoStyle: CSSProperties = {
  fontFamily: MONO,
  color: "var(--text-primary)",
};

const keepChangesStyle: CSSProperties = {
  padding: "4px 10px",
  borderRadius: 6,
  border: "1px solid var(--border-strong)",
  background: "var(--surface-1)",
  color: "var(--text-primary)",
  cursor: "pointer",
};
