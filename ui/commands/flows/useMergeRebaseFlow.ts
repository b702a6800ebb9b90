// Merging a branch into the current one and rebasing the current branch onto another, each after a preview:
// the merge preview says how the merge would go; the rebase preflight counts the commits to replay and how many
// of them are already on the remote, which asks for a warning first.
import { useCallback, useState, type Dispatch, type SetStateAction } from "react";
import { backendApi } from "../backendApi";
import { buildExplanation } from "../explain/catalogue";
import { useIsOpenRepo } from "../openRepoGuard";
import type { MergePreview, RebasePreflight } from "../records";
import type { FrameServices } from "./frameServices";
import { pausedRebasePosition, rebaseStillInProgress } from "./rebaseInProgress";

/** How often a running rebase is asked for its position. */
export const REBASE_PROGRESS_POLL_MS = 300;

export interface MergeConfirm {
  target: string;
  preview: MergePreview;
}

export type RebaseStep = "warning" | "plan";

export interface RebaseFlow {
  step: RebaseStep;
  target: string;
  preflight: RebasePreflight;
}

export interface RebaseProgress {
  current: number;
  total: number;
}

export type MergeRebaseInputs = Pick<
  FrameServices,
  | "repo"
  | "setBusy"
  | "applyResult"
  | "refresh"
  | "pulseHead"
  | "setLastAction"
  | "setPausedOp"
  | "loadPreviewFiles"
  | "setPreviewFiles"
>;

export interface MergeRebaseFlow {
  mergeConfirm: MergeConfirm | null;
  setMergeConfirm: Dispatch<SetStateAction<MergeConfirm | null>>;
  rebaseFlow: RebaseFlow | null;
  setRebaseFlow: Dispatch<SetStateAction<RebaseFlow | null>>;
  rebaseProgress: RebaseProgress | null;
  setRebaseProgress: Dispatch<SetStateAction<RebaseProgress | null>>;
  handlePickMergeTarget: (target: string) => Promise<void>;
  confirmMerge: () => Promise<void>;
  handlePickRebaseTarget: (target: string) => Promise<void>;
  confirmRebaseWarning: () => void;
  confirmRebasePlan: () => Promise<void>;
}

export function useMergeRebaseFlow({
  repo,
  setBusy,
  applyResult,
  refresh,
  pulseHead,
  setLastAction,
  setPausedOp,
  loadPreviewFiles,
  setPreviewFiles,
}: MergeRebaseInputs): MergeRebaseFlow {
  const [mergeConfirm, setMergeConfirm] = useState<MergeConfirm | null>(null);
  const [rebaseFlow, setRebaseFlow] = useState<RebaseFlow | null>(null);
  const [rebaseProgress, setRebaseProgress] = useState<RebaseProgress | null>(null);
  const isOpen = useIsOpenRepo(repo);

  const handlePickMergeTarget = useCallback(
    async (target: string) => {
      if (repo === null) return;
      const path = repo.path;
      const preview = await backendApi.mergePreview(path, target);
      // A preview answered after another repository was opened would offer to merge there.
      if (!isOpen(path)) return;
      setMergeConfirm({ target, preview });
      void loadPreviewFiles(path, `HEAD...${target}`);
    },
    [repo, isOpen, loadPreviewFiles],
  );

  const confirmMerge = useCallback(async () => {
    if (repo === null || mergeConfirm === null) return;
    const path = repo.path;
    const { target, preview } = mergeConfirm;
    setMergeConfirm(null);
    setPreviewFiles(null);
    setBusy("merge");
    try {
      const result = await backendApi.mergeBranch(path, target);
      if (!isOpen(path)) return;
      if (result.conflict) {
        setPausedOp({ kind: "merge", target, context: { branch: preview.currentBranch, commits: preview.commits } });
        setLastAction(buildExplanation("merge", result));
        await refresh(path);
        return;
      }
      const record = applyResult("merge", result);
      const graph = await refresh(path);
      if (!record.isError && isOpen(path)) pulseHead(graph);
    } finally {
      setBusy(null);
    }
  }, [
    repo,
    mergeConfirm,
    setBusy,
    applyResult,
    refresh,
    pulseHead,
    setLastAction,
    setPausedOp,
    setPreviewFiles,
    isOpen,
  ]);

  const handlePickRebaseTarget = useCallback(
    async (target: string) => {
      if (repo === null) return;
      const path = repo.path;
      const preflight = await backendApi.rebasePreflight(path, target);
      if (!isOpen(path)) return;
      setRebaseFlow({ step: preflight.alreadyPushedCount > 0 ? "warning" : "plan", target, preflight });
      void loadPreviewFiles(path, `${target}...HEAD`);
    },
    [repo, isOpen, loadPreviewFiles],
  );

  const confirmRebaseWarning = useCallback(() => {
    setRebaseFlow((flow) => (flow === null ? null : { ...flow, step: "plan" }));
  }, []);

  const confirmRebasePlan = useCallback(async () => {
    if (repo === null || rebaseFlow === null) return;
    const path = repo.path;
    const { target, preflight } = rebaseFlow;
    const context = { branch: preflight.currentBranch, commits: preflight.totalCommits };
    setRebaseFlow(null);
    setPreviewFiles(null);
    setBusy("rebase");
    // The rebase's position, asked while it runs; answers that come after the poll stopped are dropped.
    let polling = true;
    const poll = setInterval(() => {
      backendApi.rebaseStatus(path).then(
        (status) => {
          if (polling) setRebaseProgress(status.inProgress ? { current: status.current, total: status.total } : null);
        },
        () => {},
      );
    }, REBASE_PROGRESS_POLL_MS);
    try {
      const result = await backendApi.rebaseBranch(path, target);
      if (!isOpen(path)) return;
      if (result.conflict) {
        setPausedOp({ kind: "rebase", target, context });
        const position = await pausedRebasePosition(path);
        if (!isOpen(path)) return;
        setLastAction(buildExplanation("rebase", result, position));
        await refresh(path);
        return;
      }
      // A rebase git stopped for another reason is still under way: keep it paused so it can be continued
      // or aborted from the window.
      if (!result.success && (await rebaseStillInProgress(path)) && isOpen(path)) {
        setPausedOp({ kind: "rebase", target, context });
      }
      if (!isOpen(path)) return;
      const record = applyResult("rebase", result);
      const graph = await refresh(path);
      if (!record.isError && isOpen(path)) pulseHead(graph);
    } finally {
      polling = false;
      clearInterval(poll);
      setRebaseProgress(null);
      setBusy(null);
    }
  }, [repo, rebaseFlow, setBusy, applyResult, refresh, pulseHead, setLastAction, setPausedOp, setPreviewFiles, isOpen]);

  return {
    mergeConfirm,
    setMergeConfirm,
    rebaseFlow,
    setRebaseFlow,
    rebaseProgress,
    setRebaseProgress,
    handlePickMergeTarget,
    confirmMerge,
    handlePickRebaseTarget,
    confirmRebaseWarning,
    confirmRebasePlan,
  };
}
