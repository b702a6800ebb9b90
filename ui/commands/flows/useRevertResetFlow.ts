// Reverting and resetting to a commit picked in the commit graph. A revert is confirmed at once; a reset first
// asks its preflight, warns when commits already on the remote would be left behind, lets the user pick the
// mode and asks again before a hard reset throws changes away.
import { useCallback, useState, type Dispatch, type SetStateAction } from "react";
import type { CommitAction, CommitActionContext } from "../../views/graph/commitAction";
import { backendApi } from "../backendApi";
import { buildExplanation } from "../explain/catalogue";
import { useIsOpenRepo } from "../openRepoGuard";
import { shortHash } from "../../views/shared";
import { withTarget, type GitResult, type ResetMode, type ResetPreflight } from "../records";
import { deriveUndoAction } from "../undo/undoModel";
import type { FrameServices } from "./frameServices";

export type ResetStep = "warning" | "picker" | "confirmDiscard";

export interface ResetFlow {
  context: CommitActionContext;
  preflight: ResetPreflight;
  step: ResetStep;
  mode: ResetMode;
}

export type RevertResetInputs = Pick<
  FrameServices,
  | "repo"
  | "setBusy"
  | "applyResult"
  | "refresh"
  | "pulseHead"
  | "recordUndo"
  | "setLastAction"
  | "setPausedOp"
  | "loadPreviewFiles"
  | "setPreviewFiles"
>;

export interface RevertResetFlow {
  revertTarget: CommitActionContext | null;
  setRevertTarget: Dispatch<SetStateAction<CommitActionContext | null>>;
  resetFlow: ResetFlow | null;
  setResetFlow: Dispatch<SetStateAction<ResetFlow | null>>;
  confirmRevert: () => Promise<void>;
  handlePickCommitAction: (action: CommitAction, context: CommitActionContext) => Promise<void>;
  confirmResetWarning: () => void;
  confirmResetPicker: () => void;
  confirmResetDiscard: () => void;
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

export function useRevertResetFlow({
  repo,
  setBusy,
  applyResult,
  refresh,
  pulseHead,
  recordUndo,
  setLastAction,
  setPausedOp,
  loadPreviewFiles,
  setPreviewFiles,
}: RevertResetInputs): RevertResetFlow {
  const [revertTarget, setRevertTarget] = useState<CommitActionContext | null>(null);
  const [resetFlow, setResetFlow] = useState<ResetFlow | null>(null);
  const isOpen = useIsOpenRepo(repo);

  const handlePickCommitAction = useCallback(
    async (action: CommitAction, context: CommitActionContext) => {
      if (repo === null) return;
      const path = repo.path;
      if (action === "revert") {
        setRevertTarget(context);
        void loadPreviewFiles(path, towardTargetRange(context));
        return;
      }
      const preflight = await backendApi.resetPreflight(path, context.target.hash);
      if (!isOpen(path)) return;
      setResetFlow({
        context,
        preflight,
        step: preflight.alreadyPushedCount > 0 ? "warning" : "picker",
        mode: "mixed",
      });
      void loadPreviewFiles(path, towardTargetRange(context));
    },
    [repo, isOpen, loadPreviewFiles],
  );

  const confirmRevert = useCallback(async () => {
    if (repo === null || revertTarget === null) return;
    const path = repo.path;
    const hash = revertTarget.target.hash;
    setRevertTarget(null);
    setPreviewFiles(null);
    setBusy("revert");
    try {
      const result = withShortTarget(await backendApi.revertToCommit(path, hash), hash);
      if (!isOpen(path)) return;
      if (result.conflict) {
        setPausedOp({ kind: "revert", target: shortHash(hash) });
        setLastAction(buildExplanation("revert", result));
        await refresh(path);
        return;
      }
      const record = applyResult("revert", result);
      if (!record.isError) recordUndo(deriveUndoAction("revert", result));
      const graph = await refresh(path);
      if (!record.isError && isOpen(path)) pulseHead(graph);
    } finally {
      setBusy(null);
    }
  }, [
    repo,
    revertTarget,
    setBusy,
    applyResult,
    refresh,
    pulseHead,
    recordUndo,
    setLastAction,
    setPausedOp,
    setPreviewFiles,
    isOpen,
  ]);

  const runReset = useCallback(
    async (mode: ResetMode) => {
      if (repo === null || resetFlow === null) return;
      const path = repo.path;
      const hash = resetFlow.context.target.hash;
      // The dialog stays open, showing that the reset runs.
      setBusy("reset");
      try {
        const result = withShortTarget(await backendApi.resetToCommit(path, hash, mode), hash);
        if (!isOpen(path)) return;
        const record = applyResult("reset", result);
        if (!record.isError) recordUndo(deriveUndoAction("reset", result));
        setResetFlow(null);
        setPreviewFiles(null);
        const graph = await refresh(path);
        if (!record.isError && isOpen(path)) pulseHead(graph);
      } finally {
        setBusy(null);
      }
    },
    [repo, resetFlow, setBusy, applyResult, refresh, pulseHead, recordUndo, setPreviewFiles, isOpen],
  );

  // A rejected reset leaves the dialog open at its step and mode; nothing else is there to hear of it.
  const startReset = useCallback((mode: ResetMode) => void runReset(mode).catch(() => {}), [runReset]);

  const confirmResetWarning = useCallback(() => {
    setResetFlow((flow) => (flow === null ? null : { ...flow, step: "picker" }));
  }, []);

  const confirmResetPicker = useCallback(() => {
    if (resetFlow === null) return;
    if (resetFlow.mode === "hard") setResetFlow({ ...resetFlow, step: "confirmDiscard" });
    else startReset(resetFlow.mode);
  }, [resetFlow, startReset]);

  const confirmResetDiscard = useCallback(() => startReset("hard"), [startReset]);

  return {
    revertTarget,
    setRevertTarget,
    resetFlow,
    setResetFlow,
    confirmRevert,
    handlePickCommitAction,
    confirmResetWarning,
    confirmResetPicker,
    confirmResetDiscard,
  };
}
