// The actions the frame runs itself: the sidebar's pull and push, the stash started from the sidebar, the force
// push offered after a rejected push, the commit, and the staging toggles of the staging area.
//
// Each explained action sets the busy action first and clears it last, whatever happened in between. A rejected
// call ends the action where it happened and is shown nowhere. An answer that arrives after the user opened
// another repository is still explained (the panel shows the last action, wherever it ran), but nothing of it is
// stored into the repository now open: no undo entry, no paused operation, no force-push offer, no refresh.
import { useCallback, type MutableRefObject } from "react";
import { backendApi } from "../commands/backendApi";
import { buildExplanation, type ActionKind, type ExplanationRecord } from "../commands/explain/catalogue";
import type { CommitGraph, FileStatus, GitResult, RepoInfo } from "../commands/records";
import { deriveUndoAction, type UndoAction } from "../commands/undo/undoModel";
import type { PausedOperation } from "../commands/flows/usePausedOperation";
import { remoteName, type AppTab, type BusyAction, type ForcePushOffer } from "./frameTypes";

export interface ActionInputs {
  repo: RepoInfo | null;
  repoPathRef: MutableRefObject<string | null>;
  setBusy: (busy: BusyAction | null) => void;
  applyResult: (kind: ActionKind, result: GitResult) => ExplanationRecord;
  setLastAction: (record: ExplanationRecord | null) => void;
  refresh: (path: string, limit?: number) => Promise<CommitGraph>;
  reloadStatus: (path: string) => Promise<void>;
  pulseHead: (graph: CommitGraph) => void;
  recordUndo: (action: UndoAction | null) => void;
  setPausedOp: (op: PausedOperation | null) => void;
  message: string;
  setMessage: (message: string) => void;
  setActiveTab: (tab: AppTab) => void;
  setStashDialogOpen: (open: boolean) => void;
  setForcePushOffer: (offer: ForcePushOffer | null) => void;
}

export interface FrameActions {
  runCommand: (kind: "pull" | "push" | "stash") => Promise<void>;
  confirmStash: (label: string, paths: string[] | null) => Promise<void>;
  confirmForcePush: () => Promise<void>;
  toggleFileStaged: (file: FileStatus) => Promise<void>;
  commitStaged: () => Promise<void>;
}

export function useFrameActions(inputs: ActionInputs): FrameActions {
  const {
    repo,
    repoPathRef,
    setBusy,
    applyResult,
    setLastAction,
    refresh,
    reloadStatus,
    pulseHead,
    recordUndo,
    setPausedOp,
    message,
    setMessage,
    setActiveTab,
    setStashDialogOpen,
    setForcePushOffer,
  } = inputs;
  const path = repo?.path ?? null;
  const stillOpen = useCallback((asked: string) => repoPathRef.current === asked, [repoPathRef]);

  // Runs one explained action on `asked`: busy first, the body, busy cleared last; a rejection is swallowed here.
  const run = useCallback(
    async (busy: BusyAction, body: () => Promise<void>) => {
      setBusy(busy);
      try {
        await body();
      } catch {
        // A rejected call reaches no dialog: the busy action is cleared and the last explanation stays.
      } finally {
        setBusy(null);
      }
    },
    [setBusy],
  );

  // Refreshes the repository the action ran on and lets its HEAD pulse after a success.
  const refreshAfter = useCallback(
    async (asked: string, succeeded: boolean) => {
      const graph = await refresh(asked);
      if (succeeded && stillOpen(asked)) pulseHead(graph);
    },
    [refresh, pulseHead, stillOpen],
  );

  const runCommand = useCallback(
    async (kind: "pull" | "push" | "stash") => {
      if (path === null) return;
      if (kind === "stash") {
        setStashDialogOpen(true);
        return;
      }
      const asked = path;
      await run(kind, async () => {
        const result = kind === "pull" ? await backendApi.pull(asked) : await backendApi.push(asked);
        if (result.conflict) {
          setLastAction(buildExplanation("merge", result));
          if (!stillOpen(asked)) return;
          setPausedOp({ kind: "merge", target: remoteName(result.data.target) });
          await refresh(asked);
          return;
        }
        const record = applyResult(kind, result);
        if (!stillOpen(asked)) return;
        if (kind === "push" && result.nonFastForward && result.data.rewound === true) {
          setForcePushOffer({ remote: remoteName(result.data.remote) });
        }
        if (!record.isError) recordUndo(deriveUndoAction(kind, result));
        await refreshAfter(asked, !record.isError);
      });
    },
    [
      path,
      run,
      setStashDialogOpen,
      setLastAction,
      stillOpen,
      setPausedOp,
      refresh,
      applyResult,
      setForcePushOffer,
      recordUndo,
      refreshAfter,
    ],
  );

  const confirmStash = useCallback(
    async (label: string, paths: string[] | null) => {
      if (path === null) return;
      const asked = path;
      setStashDialogOpen(false);
      await run("stash", async () => {
        const result = await backendApi.stash(asked, label, paths);
        const record = applyResult("stash", result);
        if (!stillOpen(asked)) return;
        if (!record.isError) recordUndo(deriveUndoAction("stash", result));
        await refresh(asked);
      });
    },
    [path, setStashDialogOpen, run, applyResult, stillOpen, recordUndo, refresh],
  );

  const confirmForcePush = useCallback(async () => {
    if (path === null) return;
    const asked = path;
    setForcePushOffer(null);
    await run("forcePush", async () => {
      const result = await backendApi.forcePush(asked);
      const record = applyResult("forcePush", result);
      if (!stillOpen(asked)) return;
      await refreshAfter(asked, !record.isError);
    });
  }, [path, setForcePushOffer, run, applyResult, stillOpen, refreshAfter]);

  const toggleFileStaged = useCallback(
    async (file: FileStatus) => {
      if (path === null) return;
      try {
        if (file.staged) await backendApi.unstageFile(path, file.path);
        else await backendApi.stageFile(path, file.path);
        await reloadStatus(path);
      } catch {
        // Not reported: the list stays as it was until the next refresh.
      }
    },
    [path, reloadStatus],
  );

  const commitStaged = useCallback(async () => {
    if (path === null) return;
    const asked = path;
    await run("commit", async () => {
      const result = await backendApi.commit(asked, message);
      const record = applyResult("commit", result);
      if (!stillOpen(asked)) return;
      if (!record.isError) {
        setMessage("");
        setActiveTab("graph");
        recordUndo(deriveUndoAction("commit", result));
      }
      await refreshAfter(asked, !record.isError);
    });
  }, [path, run, message, applyResult, stillOpen, setMessage, setActiveTab, recordUndo, refreshAfter]);

  return { runCommand, confirmStash, confirmForcePush, toggleFileStaged, commitStaged };
}
