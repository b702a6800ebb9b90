// The dialogs the frame draws over the repository view, in their stacking order: a later one lies above an
// earlier one. Each confirmation sits in its own presence container, so it fades out when the state that opened
// it is cleared; a confirmation clears that state itself before its command is sent, so confirming closes it at
// once. Dialogs that come with views of their own (reset, stash, conflict, welcome, tour) are handed in ready.
import { AnimatePresence } from "motion/react";
import type { ReactNode } from "react";
import {
  mergePreviewText,
  rebasePlanText,
  rebasePushedWarning,
  revertConfirmText,
} from "../commands/explain/catalogue";
import type { MergeConfirm, RebaseFlow } from "../commands/flows/useMergeRebaseFlow";
import type { NameStatus, StashEntry, UndoCheck } from "../commands/records";
import { UndoConfirmDialog } from "../commands/undo/UndoConfirmDialog";
import type { UndoHistoryItem } from "../commands/undo/undoModel";
import { CommitMovePreview, ConfirmModal, FileChangesPreview, PreviewTabs } from "../views/dialogs";
import type { CommitActionContext } from "../views/graph/commitAction";
import { shortHash } from "../views/shared";
import type { BusyAction, ForcePushOffer } from "./frameTypes";

export interface FrameDialogsProps {
  busy: BusyAction | null;
  previewFiles: NameStatus[] | null;
  previewFilesLoading: boolean;

  revertTarget: CommitActionContext | null;
  onConfirmRevert: () => void;
  onCancelRevert: () => void;

  undoConfirming: UndoHistoryItem | null;
  /** What the check found for the entry being confirmed; the confirmation shows only with it. */
  undoCheck?: UndoCheck | null;
  onConfirmUndo: (id: string) => void;
  onCancelUndo: () => void;

  mergeConfirm: MergeConfirm | null;
  onConfirmMerge: () => void;
  onCancelMerge: () => void;

  rebaseFlow: RebaseFlow | null;
  onConfirmRebaseWarning: () => void;
  onConfirmRebasePlan: () => void;
  onCancelRebase: () => void;

  /** The reset dialog, while the reset flow runs. */
  resetDialog?: ReactNode;
  /** The stash dialog, while it is open. */
  stashDialog?: ReactNode;

  dropStashTarget: StashEntry | null;
  onConfirmDropStash: () => void;
  onCancelDropStash: () => void;

  forcePushOffer: ForcePushOffer | null;
  onConfirmForcePush: () => void;
  onCancelForcePush: () => void;

  /** The conflict dialog, then the welcome dialog and the tour, which lie above everything else. */
  conflictDialog?: ReactNode;
  welcome?: ReactNode;
  tour?: ReactNode;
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

export function FrameDialogs(props: FrameDialogsProps) {
  const { revertTarget, undoConfirming, mergeConfirm, rebaseFlow, dropStashTarget, forcePushOffer } = props;
  const files = <FileChangesPreview files={props.previewFiles ?? []} loading={props.previewFilesLoading} />;
  const filesCount = props.previewFiles?.length ?? 0;
  return (
    <>
      <AnimatePresence>
        {revertTarget !== null && (
          <ConfirmModal
            key="revert"
            title="revert to this commit?"
            message={
              <>
                <PreviewTabs
                  commitsContent={
                    <CommitMovePreview
                      context={revertTarget}
                      afterCaption="content will match"
                      listCaption="commits this will undo with new commits, newest first:"
                    />
                  }
                  filesContent={files}
                  filesCount={filesCount}
                />
                {revertConfirmText(revertTarget.commits, shortHash(revertTarget.target.hash))}
              </>
            }
            confirmLabel={revertConfirmLabel(revertTarget.commits)}
            onConfirm={props.onConfirmRevert}
            onCancel={props.onCancelRevert}
            busy={props.busy === "revert"}
          />
        )}
      </AnimatePresence>
      <AnimatePresence>
        {undoConfirming !== null && props.undoCheck != null && (
          <UndoConfirmDialog
            key="undo"
            item={undoConfirming}
            check={props.undoCheck}
            onConfirm={() => props.onConfirmUndo(undoConfirming.id)}
            onCancel={props.onCancelUndo}
            busy={props.busy === "undo"}
          />
        )}
      </AnimatePresence>
      <AnimatePresence>
        {mergeConfirm !== null && (
          <ConfirmModal
            key="merge"
            title={mergeConfirm.preview.outcome === "conflict" ? "merge would conflict" : "merge this branch?"}
            message={
              <PreviewTabs
                commitsContent={mergePreviewText(
                  mergeConfirm.preview.outcome,
                  mergeConfirm.preview.commits,
                  mergeConfirm.preview.currentBranch,
                  mergeConfirm.target,
                  mergeConfirm.preview.files,
                )}
                filesContent={files}
                filesCount={filesCount}
              />
            }
            confirmLabel="merge"
            onConfirm={props.onConfirmMerge}
            onCancel={props.onCancelMerge}
            busy={props.busy === "merge"}
          />
        )}
      </AnimatePresence>
      <AnimatePresence>
        {rebaseFlow !== null && rebaseFlow.step === "warning" && (
          <ConfirmModal
            key="rebase-warning"
            title="these commits are already on your remote"
            message={rebasePushedWarning()}
            confirmLabel="continue anyway"
            onConfirm={props.onConfirmRebaseWarning}
            onCancel={props.onCancelRebase}
          />
        )}
      </AnimatePresence>
      <AnimatePresence>
        {rebaseFlow !== null && rebaseFlow.step === "plan" && (
          <ConfirmModal
            key="rebase-plan"
            title="rebase this branch?"
            message={
              <PreviewTabs
                commitsContent={rebasePlanText(
                  rebaseFlow.preflight.totalCommits,
                  rebaseFlow.preflight.currentBranch,
                  rebaseFlow.target,
                )}
                filesContent={files}
                filesCount={filesCount}
              />
            }
            confirmLabel="rebase"
            onConfirm={props.onConfirmRebasePlan}
            onCancel={props.onCancelRebase}
            busy={props.busy === "rebase"}
          />
        )}
      </AnimatePresence>
      <AnimatePresence>{props.resetDialog}</AnimatePresence>
      <AnimatePresence>{props.stashDialog}</AnimatePresence>
      <AnimatePresence>
        {dropStashTarget !== null && (
          <ConfirmModal
            key="drop-stash"
            title="drop this stash?"
            message={dropStashMessage(dropStashTarget)}
            confirmLabel="drop stash"
            onConfirm={props.onConfirmDropStash}
            onCancel={props.onCancelDropStash}
            busy={props.busy === "dropStash"}
          />
        )}
      </AnimatePresence>
      <AnimatePresence>
        {forcePushOffer !== null && (
          <ConfirmModal
            key="force-push"
            title="force push instead?"
            message={forcePushMessage(forcePushOffer.remote)}
            confirmLabel="force push"
            onConfirm={props.onConfirmForcePush}
            onCancel={props.onCancelForcePush}
            busy={props.busy === "forcePush"}
          />
        )}
      </AnimatePresence>
      <AnimatePresence>{props.conflictDialog}</AnimatePresence>
      <AnimatePresence>{props.welcome}</AnimatePresence>
      {props.tour}
    </>
  );
}
