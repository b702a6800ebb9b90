// Reverting and resetting to a commit picked in the commit graph. A revert asks its preflight (what it does with
// merges on the way, or why it can't run) and is confirmed; a reset first asks its preflight, warns when commits
// already on the remote would be left behind, lets the user pick the mode and asks again before a hard reset
// throws changes away. The hook opens the dialogs in the frame model and loads their previews; the confirmed
// action runs through the frame's runner.
import { useCallback } from "react";
import { gitAction, rejectionRecord } from "../frame/actionRunner";
import { openOf, updateDialog } from "../frame/frameModel";
import type { CommitAction, CommitActionContext } from "../views/graph/commitAction";
import { shortHash } from "../views/shared";
import { backendApi } from "../commands/backendApi";
import { withTarget, type GitResult, type ResetMode } from "../commands/records";
import { deriveUndoAction } from "../undo/undoModel";
import type { FlowServices } from "./flowServices";

export interface RevertResetFlow {
  handlePickCommitAction: (action: CommitAction, context: CommitActionContext) => Promise<void>;
  confirmRevert: () => Promise<void>;
  setResetMode: (mode: ResetMode) => void;
  confirmResetWarning: () => void;
  confirmResetPicker: () => Promise<void>;
  confirmResetDiscard: () => Promise<void>;
}

/**
 * The range whose file changes a revert or reset to the context's target makes: from the head to the target, so
 * a file the moved-past commits added is one the action removes, and one they removed comes back.
 */
function towardTargetRange(context: CommitActionContext): string {
  return `${context.head.hash}..${context.target.hash}`;
}

/**
 * The result as its explanation tells it: the target it echoes is the full hash the page sent, which the panel
 * writes as the short hash every other record uses. The command line keeps the full hash that ran.
 */
function withShortTarget(result: GitResult, hash: string): GitResult {
  return result.data.target === hash ? withTarget(result, shortHash(hash)) : result;
}

export function useRevertResetFlow({ store, runner, loadPreviewFiles }: FlowServices): RevertResetFlow {
  const { current, dispatch, isOpen } = store;
  const { run } = runner;

  const handlePickCommitAction = useCallback(
    async (action: CommitAction, context: CommitActionContext) => {
      const path = current().repo?.path;
      if (path === undefined || runner.running()) return;
      if (action === "revert") {
        // Asked first, so the confirmation says beforehand what the revert does with merges, or why it can't run.
        let preflight;
        try {
          preflight = await backendApi.revertPreflight(path, context.target.hash);
        } catch (reason) {
          if (isOpen(path)) dispatch({ type: "explain", record: rejectionRecord("revert", reason) });
          return;
        }
        if (!isOpen(path)) return;
        dispatch({ type: "open", dialog: { kind: "revert", context, preflight } });
        if (preflight.reason === "") void loadPreviewFiles(path, towardTargetRange(context));
        return;
      }
      let preflight;
      try {
        preflight = await backendApi.resetPreflight(path, context.target.hash);
      } catch (reason) {
        if (isOpen(path)) dispatch({ type: "explain", record: rejectionRecord("reset", reason) });
        return;
      }
      if (!isOpen(path)) return;
      const step = preflight.alreadyPushedCount > 0 ? "warning" : "picker";
      dispatch({ type: "open", dialog: { kind: "reset", context, preflight, step, mode: "mixed" } });
      void loadPreviewFiles(path, towardTargetRange(context));
    },
    [current, runner, dispatch, isOpen, loadPreviewFiles],
  );

  const confirmRevert = useCallback(async () => {
    const path = current().repo?.path;
    const dialog = openOf(current(), "revert");
    if (path === undefined || dialog === null || runner.running()) return;
    const { context } = dialog;
    const hash = context.target.hash;
    dispatch({ type: "close", kind: "revert" });
    await run(
      gitAction("revert", path, async () => withShortTarget(await backendApi.revertToCommit(path, hash), hash), {
        settle: (result) => {
          if (!result.conflict) return;
          const op = {
            kind: "revert" as const,
            target: shortHash(hash),
            context: { branch: result.data.branch, commits: context.commits },
          };
          dispatch({ type: "open", dialog: { kind: "paused", op, abortChanges: null } });
        },
        undo: (result) => deriveUndoAction("revert", result),
      }),
    );
  }, [current, runner, dispatch, run]);

  const runReset = useCallback(
    async (mode: ResetMode) => {
      const path = current().repo?.path;
      const dialog = openOf(current(), "reset");
      if (path === undefined || dialog === null) return;
      const hash = dialog.context.target.hash;
      // The dialog stays open, showing that the reset runs, until git has answered; a rejected call leaves it
      // at its step and mode.
      await run(
        gitAction("reset", path, async () => withShortTarget(await backendApi.resetToCommit(path, hash, mode), hash), {
          settle: () => {
            dispatch({ type: "close", kind: "reset" });
          },
          undo: (result) => deriveUndoAction("reset", result),
        }),
      );
    },
    [current, dispatch, run],
  );

  const setResetMode = useCallback(
    (mode: ResetMode) => dispatch(updateDialog("reset", (dialog) => ({ ...dialog, mode }))),
    [dispatch],
  );
  const confirmResetWarning = useCallback(
    () => dispatch(updateDialog("reset", (dialog) => ({ ...dialog, step: "picker" }))),
    [dispatch],
  );
  const confirmResetPicker = useCallback(async () => {
    const dialog = openOf(current(), "reset");
    if (dialog === null) return;
    if (dialog.mode === "hard") dispatch(updateDialog("reset", (open) => ({ ...open, step: "confirmDiscard" })));
    else await runReset(dialog.mode);
  }, [current, dispatch, runReset]);
  const confirmResetDiscard = useCallback(() => runReset("hard"), [runReset]);

  return {
    handlePickCommitAction,
    confirmRevert,
    setResetMode,
    confirmResetWarning,
    confirmResetPicker,
    confirmResetDiscard,
  };
}
