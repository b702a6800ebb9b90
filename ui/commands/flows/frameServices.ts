// What the action hooks take from the application frame. The frame hands every hook one object under these
// keys; each hook reads only the ones it needs.
import type { ActionKind, BusyAction, ExplanationRecord } from "../explain/catalogue";
import type { CommitGraph, GitResult, NameStatus, RepoInfo } from "../records";
import type { UndoAction } from "../undo/undoModel";
import type { PausedOperation } from "./usePausedOperation";

export type { BusyAction };

export interface FrameServices {
  /** The open repository, or null; every handler does nothing without one. */
  repo: RepoInfo | null;
  setBusy: (busy: BusyAction | null) => void;
  /** Builds the explanation of a result, stores it as the last action and returns it. */
  applyResult: (kind: ActionKind, result: GitResult) => ExplanationRecord;
  /** Reloads the graph, status, branches and stashes of the repository; resolves with the new graph. */
  refresh: (repoPath: string) => Promise<CommitGraph>;
  /** Lets the graph's HEAD commit pulse. */
  pulseHead: (graph: CommitGraph) => void;
  /** Records an undo action as the newest history entry; null is ignored. */
  recordUndo: (action: UndoAction | null) => void;
  /** Stores an explanation as the last action directly; null empties the panel. */
  setLastAction: (record: ExplanationRecord | null) => void;
  setPausedOp: (op: PausedOperation | null) => void;
  loadPreviewFiles: (repoPath: string, range: string) => Promise<void>;
  setPreviewFiles: (files: NameStatus[] | null) => void;
}
