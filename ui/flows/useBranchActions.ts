// Switching to a branch and creating one, started from the branches tab. Both are explained, offered to the
// undo history on success, and followed by a refresh and, on success, the new HEAD's pulse.
import { useCallback } from "react";
import { gitAction } from "../frame/actionRunner";
import { backendApi } from "../commands/backendApi";
import { openOf } from "../frame/frameModel";
import { deriveUndoAction } from "../undo/undoModel";
import type { FlowServices } from "./flowServices";

export interface BranchActions {
  handleSwitchBranch: (branch: string) => Promise<void>;
  handleCreateBranch: (name: string, startPoint: string) => Promise<void>;
  /** Switches as the open "leave these commits?" confirmation asks, leaving the commits it named. */
  confirmLeaveCommits: () => Promise<void>;
}

export function useBranchActions({ store, runner }: Pick<FlowServices, "store" | "runner">): BranchActions {
  const { current, dispatch } = store;
  const { run } = runner;
  const switchTo = useCallback(
    async (branch: string, leaveHead?: string) => {
      const path = current().repo?.path;
      if (path === undefined) return;
      await run(
        gitAction("switchBranch", path, () => backendApi.switchBranch(path, branch, leaveHead), {
          undo: (result) => deriveUndoAction("switchBranch", result),
          // A switch that would leave commits only HEAD holds ran nothing: it names them (the panel explains
          // how to keep them), and the confirmation offers to leave them, for the HEAD it named.
          settle: (result) => {
            const head = result.data.leftHead;
            if (result.success || head === undefined || result.rawStderr === null) return;
            dispatch({ type: "open", dialog: { kind: "leaveCommits", branch, head, message: result.rawStderr } });
            return "stop";
          },
        }),
      );
    },
    [current, dispatch, run],
  );
  const handleSwitchBranch = useCallback((branch: string) => switchTo(branch), [switchTo]);
  const confirmLeaveCommits = useCallback(async () => {
    const dialog = openOf(current(), "leaveCommits");
    if (dialog === null || runner.running()) return;
    dispatch({ type: "close", kind: "leaveCommits" });
    await switchTo(dialog.branch, dialog.head);
  }, [current, dispatch, runner, switchTo]);
  const handleCreateBranch = useCallback(
    async (name: string, startPoint: string) => {
      const path = current().repo?.path;
      if (path === undefined) return;
      await run(
        gitAction("createBranch", path, () => backendApi.createBranch(path, name, startPoint), {
          undo: (result) => deriveUndoAction("createBranch", result),
        }),
      );
    },
    [current, run],
  );
  return { handleSwitchBranch, handleCreateBranch, confirmLeaveCommits };
}
