// The dialog the frame draws over the repository view: the frame model holds at most one, and this file draws
// it by its kind, from one table. Each sits in the same presence container under its own key, so a dialog fades
// out when the model closes it (a confirmation is closed before its command is sent, so confirming closes it at
// once) and the next one fades in. The undo-history list, the welcome dialog and the tour are drawn where they
// belong (the header's undo controls, the overlays), not here.
import { AnimatePresence } from "motion/react";
import type { CSSProperties, ReactNode } from "react";
import {
  mergePreviewText,
  rebasePlanText,
  rebasePushedWarning,
  revertConfirmText,
  revertMergesText,
} from "../explain/catalogue";
import type { FileStatus, NameStatus, ResetMode, StashEntry } from "../commands/records";
import { UndoConfirmDialog } from "../undo/UndoConfirmDialog";
import type { UndoConfirmation } from "../undo/useUndoHistory";
import type { DialogOf, FrameDialog, FrameDialogKind } from "../frame/frameModel";
import { ConflictDialog } from "../flows/ConflictDialog";
import { ResetDialog } from "../flows/ResetDialog";
import {
  CommitMovePreview,
  ConfirmModal,
  DialogFrame,
  FileChangesPreview,
  PreviewTabs,
  secondaryButtonStyle,
  StashDialog,
} from "../views/dialogs";
import { shortHash } from "../views/shared";
import type { BusyAction } from "./frameTypes";

/** What the dialogs' buttons do. Every dialog that can be left without acting leaves through `cancel`. */
export interface FrameDialogHandlers {
  cancel: () => void;
  confirmRevert: () => void;
  confirmMerge: () => void;
  confirmRebaseWarning: () => void;
  confirmRebasePlan: () => void;
  setResetMode: (mode: ResetMode) => void;
  confirmResetWarning: () => void;
  confirmResetPicker: () => void;
  confirmResetDiscard: () => void;
  confirmStash: (label: string, paths: string[] | null) => void;
  confirmDropStash: () => void;
  confirmForcePush: () => void;
  confirmLeaveCommits: () => void;
  confirmUndo: (id: string) => void;
  continuePaused: () => void;
  abortPaused: () => void;
  keepPausedChanges: () => void;
}

export interface FrameDialogsProps {
  /** The frame model's open dialog. */
  open: FrameDialog | null;
  busy: BusyAction | null;
  previewFiles: NameStatus[] | null;
  previewFilesLoading: boolean;
  /** The open repository, for the conflict dialog. */
  repoPath: string;
  /** The working tree's changed files, for the stash dialog. */
  files: FileStatus[];
  /** The undo confirmation, while its entry is still in the history (or is the refusal of a stale one). */
  undoConfirmation: UndoConfirmation | null;
  on: FrameDialogHandlers;
}

export function forcePushMessage(remote: string): string {
  return (
    `${remote} still has commits you reset past - a normal push can't work here, and pulling would just bring them ` +
    `back. force-pushing makes ${remote} match your branch exactly. anyone else who has those commits will need to ` +
    "reset their own copy too. continue?"
  );
}

export function dropStashMessage(entry: StashEntry): string {
  return `this deletes "${entry.message}" for good. the changes it held can't be brought back.`;
}

export function revertConfirmLabel(commits: number): string {
  return `revert ${commits} commit${commits === 1 ? "" : "s"}`;
}

type Draw<K extends FrameDialogKind> = (dialog: DialogOf<K>, props: FrameDialogsProps) => ReactNode;

function filesPreview(props: FrameDialogsProps) {
  return {
    filesContent: <FileChangesPreview files={props.previewFiles ?? []} loading={props.previewFilesLoading} />,
    filesCount: props.previewFiles?.length ?? 0,
  };
}

/** How each kind of dialog is drawn; null for the kinds drawn elsewhere. */
const DRAW: { [K in FrameDialogKind]: Draw<K> | null } = {
  revert: ({ context, preflight }, props) =>
    preflight.reason !== "" ? (
      // Refused beforehand, with the reason the revert itself would give.
      <DialogFrame key="revert" title="can't revert to this commit" width={420} onBackdropClick={props.on.cancel}>
        <div style={refusalStyle}>{preflight.reason}</div>
        <div style={refusalButtonsStyle}>
          <button type="button" onClick={props.on.cancel} style={secondaryButtonStyle}>
            close
          </button>
        </div>
      </DialogFrame>
    ) : (
      <ConfirmModal
        key="revert"
        title="revert to this commit?"
        message={
          <>
            <PreviewTabs
              commitsContent={
                <CommitMovePreview
                  context={context}
                  afterCaption="content will match"
                  listCaption="commits this will undo with new commits, newest first:"
                />
              }
              {...filesPreview(props)}
            />
            {preflight.merges > 0 && `${revertMergesText(preflight.merges)} `}
            {revertConfirmText(context.commits, shortHash(context.target.hash))}
          </>
        }
        confirmLabel={revertConfirmLabel(context.commits)}
        onConfirm={props.on.confirmRevert}
        onCancel={props.on.cancel}
        busy={props.busy === "revert"}
      />
    ),
  undoConfirm: (_dialog, props) => {
    const confirmation = props.undoConfirmation;
    if (confirmation === null) return null;
    return (
      <UndoConfirmDialog
        key="undo"
        item={confirmation.item}
        check={confirmation.check}
        onConfirm={() => props.on.confirmUndo(confirmation.item.id)}
        onCancel={props.on.cancel}
        busy={props.busy === "undo"}
      />
    );
  },
  merge: ({ target, preview }, props) => (
    <ConfirmModal
      key="merge"
      title={preview.outcome === "conflict" ? "merge would conflict" : "merge this branch?"}
      message={
        <PreviewTabs
          commitsContent={mergePreviewText(
            preview.outcome,
            preview.commits,
            preview.currentBranch,
            target,
            preview.files,
          )}
          {...filesPreview(props)}
        />
      }
      confirmLabel="merge"
      onConfirm={props.on.confirmMerge}
      onCancel={props.on.cancel}
      busy={props.busy === "merge"}
    />
  ),
  rebase: ({ step, target, preflight }, props) =>
    step === "warning" ? (
      <ConfirmModal
        key="rebase-warning"
        title="these commits are already on your remote"
        message={rebasePushedWarning()}
        confirmLabel="continue anyway"
        onConfirm={props.on.confirmRebaseWarning}
        onCancel={props.on.cancel}
      />
    ) : (
      <ConfirmModal
        key="rebase-plan"
        title="rebase this branch?"
        message={
          <PreviewTabs
            commitsContent={rebasePlanText(preflight.totalCommits, preflight.currentBranch, target)}
            {...filesPreview(props)}
          />
        }
        confirmLabel="rebase"
        onConfirm={props.on.confirmRebasePlan}
        onCancel={props.on.cancel}
        busy={props.busy === "rebase"}
      />
    ),
  reset: (dialog, props) => (
    <ResetDialog
      key="reset"
      context={dialog.context}
      hasUncommittedChanges={dialog.preflight.hasUncommittedChanges}
      step={dialog.step}
      mode={dialog.mode}
      previewFiles={props.previewFiles}
      previewFilesLoading={props.previewFilesLoading}
      onModeChange={props.on.setResetMode}
      onConfirmWarning={props.on.confirmResetWarning}
      onConfirmPicker={props.on.confirmResetPicker}
      onConfirmDiscard={props.on.confirmResetDiscard}
      onCancel={props.on.cancel}
      busy={props.busy === "reset"}
    />
  ),
  stash: (_dialog, props) => (
    <StashDialog
      key="stash"
      files={props.files}
      busy={props.busy === "stash"}
      onCancel={props.on.cancel}
      onConfirm={props.on.confirmStash}
    />
  ),
  dropStash: ({ entry }, props) => (
    <ConfirmModal
      key="drop-stash"
      title="drop this stash?"
      message={dropStashMessage(entry)}
      confirmLabel="drop stash"
      onConfirm={props.on.confirmDropStash}
      onCancel={props.on.cancel}
      busy={props.busy === "dropStash"}
    />
  ),
  forcePush: ({ remote }, props) => (
    <ConfirmModal
      key="force-push"
      title="force push instead?"
      message={forcePushMessage(remote)}
      confirmLabel="force push"
      onConfirm={props.on.confirmForcePush}
      onCancel={props.on.cancel}
      busy={props.busy === "forcePush"}
    />
  ),
  leaveCommits: ({ message }, props) => (
    <ConfirmModal
      key="leave-commits"
      title="leave these commits behind?"
      message={message}
      confirmLabel="switch anyway"
      onConfirm={props.on.confirmLeaveCommits}
      onCancel={props.on.cancel}
      busy={props.busy === "switchBranch"}
    />
  ),
  paused: ({ op, abortChanges }, props) => (
    <ConflictDialog
      key="conflict"
      repoPath={props.repoPath}
      kind={op.kind}
      target={op.target}
      stopReason={op.stopReason ?? null}
      onContinue={props.on.continuePaused}
      onAbort={props.on.abortPaused}
      abortChanges={abortChanges}
      onKeepChanges={props.on.keepPausedChanges}
      busy={props.busy === "conflictContinue" || props.busy === "conflictAbort"}
    />
  ),
  undoHistory: null,
  welcome: null,
  tour: null,
};

function drawOpen<K extends FrameDialogKind>(dialog: DialogOf<K>, props: FrameDialogsProps): ReactNode {
  const draw = DRAW[dialog.kind] as Draw<K> | null;
  return draw === null ? null : draw(dialog, props);
}

export function FrameDialogs(props: FrameDialogsProps) {
  return <AnimatePresence>{props.open !== null && drawOpen(props.open, props)}</AnimatePresence>;
}

const refusalStyle: CSSProperties = {
  fontSize: 13.5,
  color: "var(--text-secondary)",
  lineHeight: 1.55,
  marginBottom: 20,
};

const refusalButtonsStyle: CSSProperties = { display: "flex", justifyContent: "flex-end", gap: 8 };
