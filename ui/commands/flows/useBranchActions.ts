// Switching to a branch and creating one, started from the branches tab. Both are explained, offered to the
// undo history on success, and followed by a refresh and, on success, the new HEAD's pulse.
import { useCallback } from "react";
import { backendApi } from "../backendApi";
import { useIsOpenRepo } from "../openRepoGuard";
import type { GitResult } from "../records";
import { deriveUndoAction } from "../undo/undoModel";
import type { FrameServices } from "./frameServices";

export type BranchActionInputs = Pick<
  FrameServices,
  "repo" | "setBusy" | "applyResult" | "refresh" | "pulseHead" | "recordUndo"
>;

export interface BranchActions {
  handleSwitchBranch: (branch: string) => Promise<void>;
  handleCreateBranch: (name: string, startPoint: string) => Promise<void>;
}

export function useBranchActions({
  repo,
  setBusy,
  applyResult,
  refresh,
  pulseHead,
  recordUndo,
}: BranchActionInputs): BranchActions {
  const isOpen = useIsOpenRepo(repo);

  const run = useCallback(
    async (kind: "switchBranch" | "createBranch", command: (path: string) => Promise<GitResult>) => {
      if (repo === null) return;
      const path = repo.path;
      setBusy(kind);
      try {
        const result = await command(path);
        // An answer for a repository that is no longer open reaches none of the open one's views.
        if (!isOpen(path)) return;
        const record = applyResult(kind, result);
        if (!record.isError) recordUndo(deriveUndoAction(kind, result));
        const graph = await refresh(path);
        if (!record.isError && isOpen(path)) pulseHead(graph);
      } finally {
        setBusy(null);
      }
    },
    [repo, setBusy, applyResult, refresh, pulseHead, recordUndo, isOpen],
  );

  const handleSwitchBranch = useCallback(
    (branch: string) => run("switchBranch", (path) => backendApi.switchBranch(path, branch)),
    [run],
  );
  const handleCreateBranch = useCallback(
    (name: string, startPoint: string) =>
      run("createBranch", (path) => backendApi.createBranch(path, name, startPoint)),
    [run],
  );

  return { handleSwitchBranch, handleCreateBranch };
}
