// Merging a branch into the current one and rebasing the current branch onto another, each after a preview:
// the merge preview says how the merge would go; the rebase preflight counts the commits to replay and how many
// of them are already on the remote, which asks for a warning first. The hook loads the previews and opens the
// confirmations in the frame model; the confirmed action runs through the frame's runner.
import { useCallback } from "react";
import { gitAction, rejectionRecord } from "../frame/actionRunner";
import { openOf, updateDialog } from "../frame/frameModel";
import { backendApi } from "../commands/backendApi";
import { buildExplanation, type ActionKind } from "../explain/catalogue";
import type { FlowServices } from "./flowServices";
import { pausedRebasePosition, stillInProgress, stopReasonOf } from "./pausedState";

/** How often a running rebase is asked for its position. */
export const REBASE_PROGRESS_POLL_MS = 300;

export interface MergeRebaseFlow {
  handlePickMergeTarget: (target: string) => Promise<void>;
  confirmMerge: () => Promise<void>;
  handlePickRebaseTarget: (target: string) => Promise<void>;
  confirmRebaseWarning: () => void;
  confirmRebasePlan: () => Promise<void>;
}

export function useMergeRebaseFlow({ store, runner, loadPreviewFiles }: FlowServices): MergeRebaseFlow {
  const { current, dispatch, isOpen } = store;
  const { run } = runner;

  /** Asks a preview; a rejected one is explained as a failure of `kind` (no dialog opens). */
  const askPreview = useCallback(
    async <T>(kind: ActionKind, path: string, ask: () => Promise<T>): Promise<T | null> => {
      try {
        return await ask();
      } catch (reason) {
        if (isOpen(path)) dispatch({ type: "explain", record: rejectionRecord(kind, reason) });
        return null;
      }
    },
    [isOpen, dispatch],
  );

  const handlePickMergeTarget = useCallback(
    async (target: string) => {
      const path = current().repo?.path;
      if (path === undefined || runner.running()) return;
      const preview = await askPreview("merge", path, () => backendApi.mergePreview(path, target));
      // A preview answered after another repository was opened would offer to merge there.
      if (preview === null || !isOpen(path)) return;
      dispatch({ type: "open", dialog: { kind: "merge", target, preview } });
      void loadPreviewFiles(path, `HEAD...${target}`);
    },
    [current, runner, askPreview, isOpen, dispatch, loadPreviewFiles],
  );

  const confirmMerge = useCallback(async () => {
    const path = current().repo?.path;
    const dialog = openOf(current(), "merge");
    if (path === undefined || dialog === null || runner.running()) return;
    const { target, preview } = dialog;
    dispatch({ type: "close", kind: "merge" });
    await run(
      gitAction("merge", path, () => backendApi.mergeBranch(path, target), {
        settle: (result) => {
          if (!result.conflict) return;
          const context = { branch: preview.currentBranch, commits: preview.commits };
          dispatch({
            type: "open",
            dialog: { kind: "paused", op: { kind: "merge", target, context }, abortChanges: null },
          });
        },
      }),
    );
  }, [current, runner, dispatch, run]);

  const handlePickRebaseTarget = useCallback(
    async (target: string) => {
      const path = current().repo?.path;
      if (path === undefined || runner.running()) return;
      const preflight = await askPreview("rebase", path, () => backendApi.rebasePreflight(path, target));
      if (preflight === null || !isOpen(path)) return;
      const step = preflight.alreadyPushedCount > 0 ? "warning" : "plan";
      dispatch({ type: "open", dialog: { kind: "rebase", step, target, preflight } });
      void loadPreviewFiles(path, `${target}...HEAD`);
    },
    [current, runner, askPreview, isOpen, dispatch, loadPreviewFiles],
  );

  const confirmRebaseWarning = useCallback(() => {
    dispatch(updateDialog("rebase", (dialog) => ({ ...dialog, step: "plan" })));
  }, [dispatch]);

  const confirmRebasePlan = useCallback(async () => {
    const path = current().repo?.path;
    const dialog = openOf(current(), "rebase");
    if (path === undefined || dialog === null || dialog.step !== "plan" || runner.running()) return;
    const { target, preflight } = dialog;
    const context = { branch: preflight.currentBranch, commits: preflight.totalCommits };
    dispatch({ type: "close", kind: "rebase" });
    const pause = (stopReason: string | null) =>
      dispatch({
        type: "open",
        dialog: { kind: "paused", op: { kind: "rebase", target, context, stopReason }, abortChanges: null },
      });
    await run(
      gitAction(
        "rebase",
        path,
        async () => {
          // The rebase's position, asked while it runs; answers that come after the poll stopped are dropped.
          let polling = true;
          const poll = setInterval(() => {
            backendApi.rebaseStatus(path).then(
              (status) => {
                if (polling && isOpen(path)) {
                  const position = status.inProgress ? { current: status.current, total: status.total } : null;
                  dispatch({ type: "rebaseProgress", position });
                }
              },
              () => {},
            );
          }, REBASE_PROGRESS_POLL_MS);
          try {
            return await backendApi.rebaseBranch(path, target);
          } finally {
            polling = false;
            clearInterval(poll);
            dispatch({ type: "rebaseProgress", position: null });
          }
        },
        {
          explain: async (result) =>
            buildExplanation("rebase", result, result.conflict ? await pausedRebasePosition(path) : undefined),
          settle: async (result) => {
            if (result.conflict) pause(null);
            // A rebase git stopped for another reason is still under way: keep it paused, with git's reason,
            // so it can be continued or aborted from the window.
            else if (!result.success && (await stillInProgress(path, "rebase")) && isOpen(path)) {
              pause(stopReasonOf(result));
            }
          },
        },
      ),
    );
  }, [current, runner, dispatch, run, isOpen]);

  return { handlePickMergeTarget, confirmMerge, handlePickRebaseTarget, confirmRebaseWarning, confirmRebasePlan };
}
