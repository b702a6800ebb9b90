// A merge, rebase or revert that stopped on conflicts and waits for the user: the conflict dialog shows it and
// continues or aborts it through these handlers.
import { useCallback, useState } from "react";
import { backendApi } from "../backendApi";
import { buildExplanation } from "../explain/catalogue";
import { useIsOpenRepo } from "../openRepoGuard";
import { withTarget, type GitResult, type GitResultData } from "../records";
import { deriveUndoAction } from "../undo/undoModel";
import type { FrameServices } from "./frameServices";
import { pausedRebasePosition, rebaseStillInProgress } from "./rebaseInProgress";

export interface PausedOperation {
  kind: "merge" | "rebase" | "revert";
  /** The branch picked for a merge or rebase, the full hash picked for a revert; for a pull, its target. */
  target: string;
  /**
   * What the paused command knew of itself and continue's answer does not repeat: the branch it ran on and how
   * many commits it brings in or replays. Without it a finished merge would read as "already merged, nothing to
   * do" and a finished rebase as replaying 0 commits from HEAD.
   */
  context?: Pick<GitResultData, "branch" | "commits">;
}

export type PausedOperationInputs = Pick<
  FrameServices,
  "repo" | "setBusy" | "applyResult" | "refresh" | "pulseHead" | "recordUndo" | "setLastAction"
>;

export interface PausedOperationActions {
  pausedOp: PausedOperation | null;
  setPausedOp: (op: PausedOperation | null) => void;
  handleContinuePausedOp: () => Promise<void>;
  /** Aborts; when the engine names files changed since the pause, nothing is aborted and they wait in abortChanges. */
  handleAbortPausedOp: () => Promise<void>;
  /** The files an abort would throw away, shown for the user to confirm (the next abort sends them); null before. */
  abortChanges: string[] | null;
  /** The user keeps those changes: the abort is called off. */
  keepPausedChanges: () => void;
}

const continueCommand: Record<PausedOperation["kind"], (repoPath: string) => Promise<GitResult>> = {
  merge: backendApi.continueMerge,
  rebase: backendApi.continueRebase,
  revert: backendApi.continueRevert,
};

/** Null once aborted; else the files changed since the pause that the confirmed list did not cover. */
const abortCommand: Record<
  PausedOperation["kind"],
  (repoPath: string, discardFiles?: string[]) => Promise<string[] | null>
> = {
  merge: backendApi.abortMerge,
  rebase: backendApi.abortRebase,
  revert: backendApi.abortRevert,
};

export function usePausedOperation({
  repo,
  setBusy,
  applyResult,
  refresh,
  pulseHead,
  recordUndo,
  setLastAction,
}: PausedOperationInputs): PausedOperationActions {
  const [pausedOp, setPausedOpState] = useState<PausedOperation | null>(null);
  const [abortChanges, setAbortChanges] = useState<string[] | null>(null);
  const setPausedOp = useCallback((op: PausedOperation | null) => {
    setPausedOpState(op);
    setAbortChanges(null);
  }, []);
  const keepPausedChanges = useCallback(() => setAbortChanges(null), []);
  const isOpen = useIsOpenRepo(repo);

  const handleContinuePausedOp = useCallback(async () => {
    if (repo === null || pausedOp === null) return;
    const path = repo.path;
    const { kind, target } = pausedOp;
    setBusy("conflictContinue");
    try {
      // The continue answers carry no target: label the explanation with the paused one.
      const answer = withTarget(await continueCommand[kind](path), target);
      const result: GitResult = { ...answer, data: { ...answer.data, ...pausedOp.context } };
      if (!isOpen(path)) return;
      if (result.conflict) {
        // Files are still conflicted: the operation stays paused and the dialog open.
        const position = kind === "rebase" ? await pausedRebasePosition(path) : undefined;
        if (!isOpen(path)) return;
        setLastAction(buildExplanation(kind, result, position));
        return;
      }
      const stillPaused = kind === "rebase" && !result.success && (await rebaseStillInProgress(path));
      if (!isOpen(path)) return;
      if (!stillPaused) setPausedOp(null);
      const record = applyResult(kind, result);
      if (kind === "revert" && !record.isError) recordUndo(deriveUndoAction("revert", result));
      const graph = await refresh(path);
      if (!record.isError && isOpen(path)) pulseHead(graph);
    } finally {
      setBusy(null);
    }
  }, [repo, pausedOp, setPausedOp, setBusy, applyResult, refresh, pulseHead, recordUndo, setLastAction, isOpen]);

  const handleAbortPausedOp = useCallback(async () => {
    if (repo === null || pausedOp === null) return;
    const path = repo.path;
    setBusy("conflictAbort");
    try {
      const changed = await abortCommand[pausedOp.kind](path, abortChanges ?? undefined);
      if (!isOpen(path)) return;
      if (changed !== null) {
        // Nothing was aborted: the user sees what would be lost, and confirms or keeps it.
        setAbortChanges(changed);
        return;
      }
      setPausedOp(null);
      setLastAction(null);
      await refresh(path);
    } finally {
      setBusy(null);
    }
  }, [repo, pausedOp, abortChanges, setPausedOp, setBusy, refresh, setLastAction, isOpen]);

  return { pausedOp, setPausedOp, handleContinuePausedOp, handleAbortPausedOp, abortChanges, keepPausedChanges };
}
