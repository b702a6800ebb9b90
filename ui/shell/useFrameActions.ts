// The actions the frame runs itself: the sidebar's pull and push, the stash started from the sidebar, the force
// push offered after a rejected push, the commit, and the staging toggles of the staging area. Every one of them
// runs through the frame's runner. An answer that arrives after the user opened another repository is still
// explained (the panel shows the last action, wherever it ran), but nothing of it is stored into the repository
// now open: no undo entry, no paused operation, no force-push offer, no refresh.
import { useCallback } from "react";
import { rejectionText } from "../bridge/invoke";
import { backendApi } from "../commands/backendApi";
import { buildExplanation } from "../explain/catalogue";
import { pausedMergeContext } from "../flows/pausedState";
import type { FileStatus } from "../commands/records";
import { deriveUndoAction } from "../undo/undoModel";
import { gitAction, type ActionRunner } from "../frame/actionRunner";
import { openOf } from "../frame/frameModel";
import type { FrameStore } from "../frame/useFrameModel";
import { remoteName, type AppTab } from "./frameTypes";

export interface ActionInputs {
  store: FrameStore;
  runner: ActionRunner;
  reloadStatus: (path: string) => Promise<void>;
  /** Shows a failure of a call that has no explanation of its own (a staging toggle). */
  showError: (path: string, text: string) => void;
  message: string;
  setMessage: (message: string) => void;
  setActiveTab: (tab: AppTab) => void;
}

export interface FrameActions {
  runCommand: (kind: "pull" | "push" | "stash") => Promise<void>;
  confirmStash: (label: string, paths: string[] | null) => Promise<void>;
  confirmForcePush: () => Promise<void>;
  toggleFileStaged: (file: FileStatus) => Promise<void>;
  commitStaged: () => Promise<void>;
}

export function useFrameActions(inputs: ActionInputs): FrameActions {
  const { store, runner, reloadStatus, showError, message, setMessage, setActiveTab } = inputs;
  const { current, dispatch } = store;
  const { run } = runner;

  const runCommand = useCallback(
    async (kind: "pull" | "push" | "stash") => {
      const path = current().repo?.path;
      if (path === undefined) return;
      if (kind === "stash") {
        dispatch({ type: "open", dialog: { kind: "stash" } });
        return;
      }
      await run(
        gitAction(kind, path, () => (kind === "pull" ? backendApi.pull(path) : backendApi.push(path)), {
          explainElsewhere: true,
          // A pull or push that stopped on conflicts is a paused merge, and explained as one.
          explain: (result) => buildExplanation(result.conflict ? "merge" : kind, result),
          settle: async (result) => {
            if (result.conflict) {
              const target = remoteName(result.data.target);
              // What the merge brings in, so that its continue is explained with what it finished.
              const context =
                typeof result.data.target === "string"
                  ? await pausedMergeContext(path, target, result.data.branch)
                  : typeof result.data.branch === "string"
                    ? { branch: result.data.branch }
                    : undefined;
              const op = { kind: "merge" as const, target, context };
              if (store.isOpen(path)) dispatch({ type: "open", dialog: { kind: "paused", op, abortChanges: null } });
              return;
            }
            if (kind === "push" && result.nonFastForward && result.data.rewound === true) {
              dispatch({ type: "open", dialog: { kind: "forcePush", remote: remoteName(result.data.remote) } });
            }
          },
          undo: (result) => deriveUndoAction(kind, result),
        }),
      );
    },
    [current, dispatch, run, store],
  );

  const confirmStash = useCallback(
    async (label: string, paths: string[] | null) => {
      const path = current().repo?.path;
      if (path === undefined || runner.running()) return;
      dispatch({ type: "close", kind: "stash" });
      await run(
        gitAction("stash", path, () => backendApi.stash(path, label, paths), {
          explainElsewhere: true,
          undo: (result) => deriveUndoAction("stash", result),
          pulse: false,
        }),
      );
    },
    [current, runner, dispatch, run],
  );

  const confirmForcePush = useCallback(async () => {
    const path = current().repo?.path;
    if (path === undefined || openOf(current(), "forcePush") === null || runner.running()) return;
    dispatch({ type: "close", kind: "forcePush" });
    await run(gitAction("forcePush", path, () => backendApi.forcePush(path), { explainElsewhere: true }));
  }, [current, runner, dispatch, run]);

  const toggleFileStaged = useCallback(
    async (file: FileStatus) => {
      const path = current().repo?.path;
      if (path === undefined) return;
      try {
        if (file.staged) await backendApi.unstageFile(path, file.path);
        else await backendApi.stageFile(path, file.path);
        await reloadStatus(path);
      } catch (reason) {
        showError(path, rejectionText(reason));
      }
    },
    [current, reloadStatus, showError],
  );

  const commitStaged = useCallback(async () => {
    const path = current().repo?.path;
    if (path === undefined) return;
    await run(
      gitAction("commit", path, () => backendApi.commit(path, message), {
        explainElsewhere: true,
        settle: (result) => {
          if (!result.success) return;
          setMessage("");
          setActiveTab("graph");
        },
        undo: (result) => deriveUndoAction("commit", result),
      }),
    );
  }, [current, run, message, setMessage, setActiveTab]);

  return { runCommand, confirmStash, confirmForcePush, toggleFileStaged, commitStaged };
}
