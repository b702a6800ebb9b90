// Resets the current branch to a commit picked in the graph, in up to three steps: a warning when commits that
// would move off the branch's tip are already on the remote, the choice of mode with a picture of where the
// changes end up, and for a hard reset a last confirmation. The dialog keeps no state and runs nothing: the
// reset flow owns the step and the mode and runs the reset.
import { AnimatePresence, motion } from "motion/react";
import type { CSSProperties } from "react";
import { hardResetConfirmText, resetModeText, resetPushedWarning } from "../explain/catalogue";
import type { ResetStep } from "../frame/frameModel";
import type { NameStatus, ResetMode } from "../commands/records";
import type { CommitActionContext } from "../views/graph/commitAction";
import { CommitMovePreview } from "../views/dialogs/CommitMovePreview";
import { DialogFrame, riskyButtonStyle, secondaryButtonStyle } from "../views/dialogs/DialogFrame";
import { FileChangesPreview } from "../views/dialogs/FileChangesPreview";
import { PreviewTabs } from "../views/dialogs/PreviewTabs";

export interface ResetDialogProps {
  context: CommitActionContext;
  /** From the reset preflight: the working tree has changes. */
  hasUncommittedChanges: boolean;
  step: ResetStep;
  mode: ResetMode;
  /** The files that differ between the target and HEAD; null until loaded. */
  previewFiles: NameStatus[] | null;
  previewFilesLoading: boolean;
  onModeChange: (mode: ResetMode) => void;
  onConfirmWarning: () => void;
  onConfirmPicker: () => void;
  onConfirmDiscard: () => void;
  onCancel: () => void;
  /** The reset runs. */
  busy: boolean;
}

/** The picker's choices, in the order shown. */
export const RESET_MODES: readonly ResetMode[] = ["soft", "mixed", "hard"];

const TITLES: Record<ResetStep, string> = {
  warning: "these commits are already on your remote",
  picker: "reset to this commit?",
  confirmDiscard: "this can't be recovered",
};

const LIST_CAPTIONS: Record<ResetStep, string> = {
  warning: "commits that would move off your branch's tip:",
  picker: "commits that will move off your branch's tip:",
  confirmDiscard: "commits that will be discarded, along with their changes:",
};

export function ResetDialog(props: ResetDialogProps) {
  const { context, step, mode, busy, previewFiles } = props;
  const n = context.commits;
  const cursor = busy ? "default" : "pointer";
  const dimmed: CSSProperties = { cursor, opacity: busy ? 0.6 : 1 };

  const cancel = (
    <button type="button" disabled={busy} onClick={props.onCancel} style={{ ...secondaryButtonStyle, cursor }}>
      cancel
    </button>
  );

  let body;
  switch (step) {
    case "warning":
      body = (
        <>
          <p style={{ ...textStyle, marginBottom: 20 }}>{resetPushedWarning()}</p>
          <div style={buttonRowStyle}>
            {cancel}
            <button
              type="button"
              disabled={busy}
              onClick={props.onConfirmWarning}
              style={{ ...riskyButtonStyle, ...dimmed }}
            >
              continue anyway
            </button>
          </div>
        </>
      );
      break;
    case "picker":
      body = (
        <>
          <p style={{ ...textStyle, marginBottom: 14 }}>
            {n} commit{n === 1 ? "" : "s"} away. pick what happens to their changes.
          </p>
          <ResetModePicture mode={mode} />
          <div role="radiogroup" style={modeListStyle}>
            {RESET_MODES.map((choice) => (
              <ModeChoice key={choice} mode={choice} chosen={choice === mode} onChoose={props.onModeChange} />
            ))}
          </div>
          <div style={buttonRowStyle}>
            {cancel}
            <button
              type="button"
              disabled={busy}
              onClick={props.onConfirmPicker}
              style={{ ...riskyButtonStyle, ...dimmed }}
            >
              {busy ? "working…" : `reset (${mode})`}
            </button>
          </div>
        </>
      );
      break;
    case "confirmDiscard":
      body = (
        <>
          <p style={{ ...textStyle, marginBottom: 20 }}>{hardResetConfirmText(n, props.hasUncommittedChanges)}</p>
          <div style={buttonRowStyle}>
            {cancel}
            <button
              type="button"
              disabled={busy}
              onClick={props.onConfirmDiscard}
              style={{ ...dangerButtonStyle, ...dimmed }}
            >
              {busy ? "working…" : "yes, discard and reset"}
            </button>
          </div>
        </>
      );
      break;
  }

  return (
    <DialogFrame title={TITLES[step]} width={440} onBackdropClick={busy ? undefined : props.onCancel}>
      {/* Keyed by step: every step opens its previews on the commits tab. */}
      <PreviewTabs
        key={step}
        commitsContent={<CommitMovePreview context={context} afterCaption="after" listCaption={LIST_CAPTIONS[step]} />}
        filesContent={<FileChangesPreview files={previewFiles ?? []} loading={props.previewFilesLoading} />}
        filesCount={previewFiles?.length ?? 0}
      />
      {body}
    </DialogFrame>
  );
}

function ModeChoice({
  mode,
  chosen,
  onChoose,
}: {
  mode: ResetMode;
  chosen: boolean;
  onChoose: (mode: ResetMode) => void;
}) {
  return (
    <label style={chosen ? chosenModeStyle : modeStyle}>
      <input
        type="radio"
        name="reset-mode"
        value={mode}
        checked={chosen}
        onChange={() => onChoose(mode)}
        style={radioStyle}
      />
      <span>
        <span style={modeLabelStyle}>
          {mode}
          {mode === "hard" && <span style={discardsStyle}> · discards changes</span>}
        </span>
        <span style={modeTextStyle}>{resetModeText(mode)}</span>
      </span>
    </label>
  );
}

/** Where the changes of the commits moved past end up: the staging area, the working directory, or nowhere. */
export function ResetModePicture({ mode }: { mode: ResetMode }) {
  // Each box's presence is renewed when the chip moves into the other box, so the chip does not fade out of
  // the box it leaves: it glides across under its shared layout identity. Only a chip that shows up or goes
  // away (to or from "hard") fades.
  return (
    <div style={pictureStyle}>
      <PictureBox title="staging area" holdsChanges={mode === "soft"} otherHolds={mode === "mixed"} />
      <PictureBox title="working directory" holdsChanges={mode === "mixed"} otherHolds={mode === "soft"} />
    </div>
  );
}

interface PictureBoxProps {
  title: string;
  holdsChanges: boolean;
  /** The chip is in the other box. */
  otherHolds: boolean;
}

function PictureBox({ title, holdsChanges, otherHolds }: PictureBoxProps) {
  return (
    <div style={pictureBoxStyle}>
      <div style={pictureTitleStyle}>{title}</div>
      <AnimatePresence key={otherHolds ? "other" : "here"} initial={false}>
        {holdsChanges && (
          <motion.span
            key="chip"
            layoutId="reset-changes-chip"
            style={chipStyle}
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            exit={{ opacity: 0 }}
            transition={{ opacity: { duration: 0.18 }, layout: { type: "spring", stiffness: 420, damping: 32 } }}
          >
            <span aria-hidden="true">●</span>
            your changes
          </motion.span>
        )}
      </AnimatePresence>
      {!holdsChanges && <div style={cleanStyle}>clean</div>}
    </div>
  );
}

const textStyle: CSSProperties = {
  marginTop: 0,
  fontSize: 13.5,
  lineHeight: 1.55,
  color: "var(--text-secondary)",
};

const buttonRowStyle: CSSProperties = { display: "flex", justifyContent: "flex-end", gap: 8 };

const dangerButtonStyle: CSSProperties = {
  ...riskyButtonStyle,
  background: "var(--danger)",
};

const modeListStyle: CSSProperties = { display: "flex", flexDirection: "column", gap: 8, marginBottom: 18 };

const modeStyle: CSSProperties = {
  display: "flex",
  alignItems: "flex-start",
  gap: 10,
  padding: "9px 11px",
  borderRadius: 9,
  border: "1px solid var(--border)",
  background: "var(--surface-0)",
  cursor: "pointer",
};

const chosenModeStyle: CSSProperties = {
  ...modeStyle,
  border: "1px solid var(--lane-4)",
  background: "color-mix(in srgb, var(--lane-4) 10%, var(--surface-0))",
};

const radioStyle: CSSProperties = { marginTop: 3, marginLeft: 0, flexShrink: 0 };

const modeLabelStyle: CSSProperties = { display: "block", fontSize: 13, fontWeight: 700 };

const discardsStyle: CSSProperties = { fontSize: 11, fontWeight: 600, color: "var(--danger)" };

const modeTextStyle: CSSProperties = {
  display: "block",
  marginTop: 2,
  fontSize: 12,
  lineHeight: 1.4,
  color: "var(--text-secondary)",
};

const pictureStyle: CSSProperties = { display: "flex", gap: 8, marginBottom: 14 };

const pictureBoxStyle: CSSProperties = {
  flex: "1 1 0",
  minWidth: 0,
  minHeight: 50,
  borderRadius: 8,
  border: "1px solid var(--border)",
  background: "var(--surface-0)",
  padding: "8px 10px",
};

const pictureTitleStyle: CSSProperties = {
  fontSize: 10,
  textTransform: "uppercase",
  letterSpacing: 0.6,
  fontWeight: 600,
  color: "var(--text-muted)",
  marginBottom: 6,
};

const cleanStyle: CSSProperties = { fontSize: 11.5, color: "var(--text-muted)" };

const chipStyle: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  gap: 5,
  fontSize: 11.5,
  fontWeight: 600,
  color: "var(--lane-4)",
  padding: "3px 9px",
  borderRadius: 999,
  background: "color-mix(in srgb, var(--lane-4) 16%, transparent)",
  border: "1px solid color-mix(in srgb, var(--lane-4) 45%, transparent)",
  whiteSpace: "nowrap",
};
