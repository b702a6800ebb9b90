// The frame's model: which repository is open, the one dialog or overlay open over it, the files its preview
// lists, the one action that runs and the last explanation. Everything that changes it is an action of
// `frameReducer`, a pure function, so what may be open at once is stated once, here: at most one dialog.
import type { BusyAction, ExplanationRecord, RebasePosition } from "../explain/catalogue";
import type {
  GitResultData,
  MergePreview,
  NameStatus,
  RebasePreflight,
  RepoInfo,
  ResetMode,
  ResetPreflight,
  RevertPreflight,
  StashEntry,
  UndoCheck,
} from "../commands/records";
import type { UndoHistoryItem } from "../undo/undoModel";
import type { CommitActionContext } from "../views/graph/commitAction";

/** The tabs of the repository view. */
export type AppTab = "graph" | "commit" | "branches" | "stash";

/** The kinds of operation git can pause on conflicts. */
export type PausedKind = "merge" | "rebase" | "revert";

/** A merge, rebase or revert that git paused and that waits for the user to continue or abort it. */
export interface PausedOperation {
  kind: PausedKind;
  /** The branch picked for a merge or rebase, the commit reverted to; for a pull, its target. */
  target: string;
  /**
   * What the paused command knew of itself and continue's answer does not repeat: the branch it ran on and how
   * many commits it brings in, replays or reverts, so the finished operation is explained with what it did.
   */
  context?: Pick<GitResultData, "branch" | "commits">;
  /**
   * Git's own words when it refused to go on for a reason other than conflicts (a hook, commit signing) while
   * the operation stays in progress; null while it stopped on conflicts.
   */
  stopReason?: string | null;
}

export type RebaseStep = "warning" | "plan";
export type ResetStep = "warning" | "picker" | "confirmDiscard";

/** What can be open over the repository view: one of these, or nothing. */
export type FrameDialog =
  | { kind: "merge"; target: string; preview: MergePreview }
  | { kind: "rebase"; step: RebaseStep; target: string; preflight: RebasePreflight }
  | { kind: "reset"; context: CommitActionContext; preflight: ResetPreflight; step: ResetStep; mode: ResetMode }
  | { kind: "revert"; context: CommitActionContext; preflight: RevertPreflight }
  | { kind: "dropStash"; entry: StashEntry }
  | { kind: "forcePush"; remote: string }
  | { kind: "leaveCommits"; branch: string; head: string; message: string }
  | { kind: "stash" }
  | { kind: "paused"; op: PausedOperation; abortChanges: string[] | null }
  | { kind: "undoConfirm"; item: UndoHistoryItem; check: UndoCheck }
  | { kind: "undoHistory" }
  | { kind: "welcome" }
  | { kind: "tour"; step: number };

export type FrameDialogKind = FrameDialog["kind"];
export type DialogOf<K extends FrameDialogKind> = Extract<FrameDialog, { kind: K }>;

/** The files a confirmation lists: only the answer of the newest load is kept. */
export interface PreviewState {
  files: NameStatus[] | null;
  loading: boolean;
  /** The number of the newest load. */
  load: number;
}

export interface FrameModel {
  repo: RepoInfo | null;
  /** Counts the repositories entered: each entry is a new session, even of the same folder. */
  session: number;
  open: FrameDialog | null;
  preview: PreviewState;
  busy: BusyAction | null;
  lastAction: ExplanationRecord | null;
  /** Where a running rebase stands, while one runs. */
  rebaseProgress: RebasePosition | null;
}

export type FrameAction =
  | { type: "enter"; repo: RepoInfo }
  | { type: "leave" }
  | { type: "branchSeen"; path: string; currentBranch: string }
  | { type: "open"; dialog: FrameDialog }
  /** Changes the open dialog when it is of `kind`; anything else open stays as it is. */
  | { type: "update"; kind: FrameDialogKind; change: (dialog: FrameDialog) => FrameDialog }
  /** Closes the open dialog (only when it is of `kind`, when given) and forgets the preview's files. */
  | { type: "close"; kind?: FrameDialogKind }
  | { type: "previewLoading"; load: number }
  | { type: "previewLoaded"; load: number; files: NameStatus[] }
  | { type: "busy"; busy: BusyAction | null }
  | { type: "explain"; record: ExplanationRecord | null }
  | { type: "rebaseProgress"; position: RebasePosition | null };

const NO_PREVIEW: PreviewState = { files: null, loading: false, load: 0 };

export const INITIAL_FRAME: FrameModel = {
  repo: null,
  session: 0,
  open: null,
  preview: NO_PREVIEW,
  busy: null,
  lastAction: null,
  rebaseProgress: null,
};

/** The overlays of the tour, which belong to the window rather than to one repository. */
function isTourOverlay(dialog: FrameDialog | null): boolean {
  return dialog !== null && (dialog.kind === "welcome" || dialog.kind === "tour");
}

function clearedPreview(preview: PreviewState): PreviewState {
  // The load number goes on, so that a load still under way stores nothing.
  return { files: null, loading: false, load: preview.load + 1 };
}

export function frameReducer(state: FrameModel, action: FrameAction): FrameModel {
  switch (action.type) {
    case "enter":
      // Whatever was open belonged to the repository left, except the tour, which goes on over the new one.
      return {
        ...state,
        repo: action.repo,
        session: state.session + 1,
        open: isTourOverlay(state.open) ? state.open : null,
        preview: clearedPreview(state.preview),
        rebaseProgress: null,
      };
    case "leave":
      return {
        ...state,
        repo: null,
        open: isTourOverlay(state.open) ? state.open : null,
        preview: clearedPreview(state.preview),
      };
    case "branchSeen": {
      const repo = state.repo;
      if (repo === null || repo.path !== action.path || repo.currentBranch === action.currentBranch) return state;
      return { ...state, repo: { ...repo, currentBranch: action.currentBranch } };
    }
    case "open":
      return { ...state, open: action.dialog };
    case "update":
      if (state.open === null || state.open.kind !== action.kind) return state;
      return { ...state, open: action.change(state.open) };
    case "close":
      if (action.kind !== undefined && state.open?.kind !== action.kind) return state;
      if (state.open === null && state.preview.files === null && !state.preview.loading) return state;
      return { ...state, open: null, preview: clearedPreview(state.preview) };
    case "previewLoading":
      return { ...state, preview: { files: null, loading: true, load: action.load } };
    case "previewLoaded":
      if (action.load !== state.preview.load) return state;
      return { ...state, preview: { files: action.files, loading: false, load: action.load } };
    case "busy":
      return state.busy === action.busy ? state : { ...state, busy: action.busy };
    case "explain":
      return { ...state, lastAction: action.record };
    case "rebaseProgress":
      return { ...state, rebaseProgress: action.position };
  }
}

/** The action that changes the open dialog when it is of `kind`. */
export function updateDialog<K extends FrameDialogKind>(
  kind: K,
  change: (dialog: DialogOf<K>) => DialogOf<K>,
): FrameAction {
  return { type: "update", kind, change: (dialog) => change(dialog as DialogOf<K>) };
}

/** The open dialog when it is of `kind`, else null. */
export function openOf<K extends FrameDialogKind>(state: FrameModel, kind: K): DialogOf<K> | null {
  const open = state.open;
  return open !== null && open.kind === kind ? (open as DialogOf<K>) : null;
}
