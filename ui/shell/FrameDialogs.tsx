// The confirmations the frame draws over the repository view, in their stacking order. Each sits in its own
// presence container, so it fades out when the state that opened it is cleared. A confirmation clears its own
// state before its command is sent, so confirming closes it at once.
import { AnimatePresence } from "motion/react";
import type { ReactNode } from "react";
import { describeUndo, undoLabels, type UndoHistoryItem } from "../commands/undo/undoModel";
import { ConfirmModal } from "../views/dialogs";
import type { BusyAction, ForcePushOffer } from "./frameTypes";

export interface FrameDialogsProps {
  busy: BusyAction | null;
  /** The undo entry being confirmed. */
  undoConfirming: UndoHistoryItem | null;
  onConfirmUndo: (id: string) => void;
  onCancelUndo: () => void;
  forcePushOffer: ForcePushOffer | null;
  onConfirmForcePush: () => void;
  onCancelForcePush: () => void;
  /** Dialogs of the flows, drawn before the undo confirmation (the revert confirmation). */
  before?: ReactNode;
  /** Dialogs of the flows, drawn after the undo confirmation (merge, rebase, reset, stash, drop, in that order). */
  between?: ReactNode;
  /** Dialogs drawn after the force-push offer (the conflict dialog, the welcome dialog, the tour). */
  after?: ReactNode;
}

export function forcePushMessage(remote: string): string {
  return (
    `${remote} still has commits you reset past - a normal push can't work here, and pulling would just bring them ` +
    `back. force-pushing makes ${remote} match your branch exactly. anyone else who has those commits will need to ` +
    "reset their own copy too. continue?"
  );
}

export function FrameDialogs(props: FrameDialogsProps) {
  const { undoConfirming, forcePushOffer } = props;
  return (
    <>
      {props.before}
      <AnimatePresence>
        {undoConfirming !== null && (
          <ConfirmModal
            key="undo"
            title="undo this?"
            message={describeUndo(undoConfirming.action)}
            confirmLabel={undoLabels[undoConfirming.action.kind]}
            onConfirm={() => props.onConfirmUndo(undoConfirming.id)}
            onCancel={props.onCancelUndo}
            busy={props.busy === "undo"}
          />
        )}
      </AnimatePresence>
      {props.between}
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
      {props.after}
    </>
  );
}
