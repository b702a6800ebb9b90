// Switching to a branch and creating one, started from the branches tab. Both are explained, offered to the
// undo history on success, and followed by a refresh and, on success, the new HEAD's pulse.
import { useCallback } from "react";
import { gitAction } from "../frame/actionRunner";
import { backendApi } from "../commands/backendApi";
import { deriveUndoAction } from "../undo/undoModel";
import type { FlowServices } from "./flowServices";

export interface BranchActions {
  handleSwitchBranch: (branch: string) => Promise<void>;
  handleCreateBranch: (name: string, startPoint: string) => Promise<void>;
}

export function useBranchActions({ store, runner }: Pick<FlowServices, "store" | "runner">): BranchActions {
  const { current } = store;
  const { run } = runner;
  const handleSwitchBranch = useCallback(
    async (branch: string) => {
      const path = current().repo?.path;
      if (path === undefined) return;
      await run(
        gitAction("switchBranch", path, () => backendApi.switchBranch(path, branch), {
          undo: (result) => deriveUndoAction("switchBranch", result),
        }),
      );
    },
    [current, run],
  );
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
  return { handleSwitchBranch, handleCreateBranch };
}
