// A merge, rebase or revert that git paused and that waits for the user: the conflict dialog continues or
// aborts it through these handlers. The paused operation is the frame model's open dialog of kind "paused"; it
// stays open for as long as git says the operation is in progress.
import { useCallback } from "react";
import { openOf, updateDialog, type PausedKind, type PausedOperation } from "../frame/frameModel";
import { backendApi } from "../commands/backendApi";
import { buildExplanation } from "../explain/catalogue";
import { withTarget, type GitResult } from "../commands/records";
import { deriveUndoAction } from "../undo/undoModel";
import type { FlowServices } from "./flowServices";
import { pausedRebasePosition, stillInProgress, stopReasonOf } from "./pausedState";

export type { PausedOperation };

export interface PausedOperationActions {
  handleContinuePausedOp: () => Promise<void>;
  /** Aborts; when the engine names files changed since the pause, nothing is aborted and they wait in the dialog. */
  handleAbortPausedOp: () => Promise<void>;
  /** The user keeps those changes: the abort is called off. */
  keepPausedChanges: () => void;
}

const continueCommand: Record<PausedKind, (repoPath: string) => Promise<GitResult>> = {
  merge: backendApi.continueMerge,
  rebase: backendApi.continueRebase,
  revert: backendApi.continueRevert,
};

/**
 * Null once aborted; else the files changed since the pause that the confirmed list did not cover. Whichever
 * kind answers with such a list is handled the same way.
 */
const abortCommand: Record<PausedKind, (repoPath: string, discardFiles?: string[]) => Promise<unknown>> = {
  merge: backendApi.abortMerge,
  rebase: backendApi.abortRebase,
  revert: backendApi.abortRevert,
};

/** The files an abort's answer names as changed since the pause; null when it aborted. */
function changedFiles(answer: unknown): string[] | null {
  return Array.isArray(answer) && answer.length > 0 ? answer.map(String) : null;
}

export function usePausedOperation({ store, runner }: Pick<FlowServices, "store" | "runner">): PausedOperationActions {
  const { current, dispatch, isOpen } = store;
  const { run } = runner;

  const setPaused = useCallback(
    (change: (op: PausedOperation) => PausedOperation) =>
      dispatch(updateDialog("paused", (dialog) => ({ ...dialog, op: change(dialog.op), abortChanges: null }))),
    [dispatch],
  );

  const handleContinuePausedOp = useCallback(async () => {
    const path = current().repo?.path;
    const dialog = openOf(current(), "paused");
    if (path === undefined || dialog === null) return;
    const { kind, target, context } = dialog.op;
    await run({
      busy: "conflictContinue",
      kind,
      path,
      // The continue answers carry no target and do not repeat what the paused command knew: both come from the
      // paused operation, so the finished operation is explained with what it did.
      send: async () => {
        const answer = withTarget(await continueCommand[kind](path), target);
        return { ...answer, data: { ...answer.data, ...context } };
      },
      explain: async (result) =>
        buildExplanation(
          kind,
          result,
          result.conflict && kind === "rebase" ? await pausedRebasePosition(path) : undefined,
        ),
      settle: async (result) => {
        if (result.conflict) {
          // Files are still conflicted: the operation stays paused, the dialog open, nothing is refreshed.
          setPaused((op) => ({ ...op, stopReason: null }));
          return "stop";
        }
        if (!result.success && (await stillInProgress(path, kind))) {
          // Git refused to go on for another reason and the operation is still under way: the dialog stays,
          // and says why.
          if (isOpen(path)) setPaused((op) => ({ ...op, stopReason: stopReasonOf(result) }));
          return;
        }
        dispatch({ type: "close", kind: "paused" });
      },
      undo: (result) => (kind === "revert" ? deriveUndoAction("revert", result) : null),
    });
  }, [current, run, setPaused, isOpen, dispatch]);

  const handleAbortPausedOp = useCallback(async () => {
    const path = current().repo?.path;
    const dialog = openOf(current(), "paused");
    if (path === undefined || dialog === null) return;
    const { kind } = dialog.op;
    const confirmed = dialog.abortChanges ?? undefined;
    await run({
      busy: "conflictAbort",
      kind,
      path,
      send: () => abortCommand[kind](path, confirmed),
      settle: (answer) => {
        const changed = changedFiles(answer);
        if (changed !== null) {
          // Nothing was aborted: the user sees what would be lost, and confirms or keeps it.
          dispatch(updateDialog("paused", (open) => ({ ...open, abortChanges: changed })));
          return "stop";
        }
        dispatch({ type: "close", kind: "paused" });
        dispatch({ type: "explain", record: null });
      },
      pulse: false,
    });
  }, [current, run, dispatch]);

  const keepPausedChanges = useCallback(
    () => dispatch(updateDialog("paused", (open) => ({ ...open, abortChanges: null }))),
    [dispatch],
  );

  return { handleContinuePausedOp, handleAbortPausedOp, keepPausedChanges };
}
