// The page's command client: one function per command the page calls, taking the arguments positionally in
// the order of the command's keys, sending exactly those keys, and resolving with the answer in page form.
// A rejection passes through unchanged (the native side's error text); nothing is cached, queued or retried.
import { openFolderDialog, openUrl } from "../bridge/services";
import { callCommand, type CommandAnswer, type CommandArgs, type CommandName } from "./commandMap";
import {
  fromUndoHistoryEntry,
  toBranchInfo,
  toCommitGraph,
  toFileHunks,
  toFileStatus,
  toGitResult,
  toMergePreview,
  toRebasePreflight,
  toRebaseStatus,
  toRepoInfo,
  toResetPreflight,
  toRevertPreflight,
  toStashEntry,
  toUndoCheck,
  toUndoHistoryEntry,
  withTarget,
  type AbortPausedWire,
  type BranchInfo,
  type CommitGraph,
  type FileHunks,
  type FileStatus,
  type GitAvailability,
  type GitIdentity,
  type GitResult,
  type GitResultWire,
  type MergePreview,
  type NameStatus,
  type RawCommandOutput,
  type RebasePreflight,
  type RebaseStatus,
  type RepoInfo,
  type ResetMode,
  type ResetPreflight,
  type RevertPreflight,
  type StashEntry,
  type JsonValue,
  type UndoCheck,
  type UndoHistoryEntry,
} from "./records";

function changedSincePause(answer: AbortPausedWire): string[] | null {
  return answer === null ? null : answer.changed_since_pause;
}

/** The folder dialog's title, for opening a repository and for choosing where a clone goes. */
export const PICK_FOLDER_TITLE = "Open a git repository";

type CommandsAnswering<R> = { [K in CommandName]: CommandAnswer<K> extends R ? K : never }[CommandName];

/** Commands whose answer is null: the client resolves with nothing. */
async function run<K extends CommandsAnswering<null>>(cmd: K, args: CommandArgs<K>): Promise<void> {
  await callCommand(cmd, args);
}

async function gitResult<K extends CommandsAnswering<GitResultWire>>(cmd: K, args: CommandArgs<K>): Promise<GitResult> {
  return toGitResult(await callCommand(cmd, args));
}

export const backendApi = {
  // Commands answering a GitResult
  pull: (repoPath: string) => gitResult("pull", { repoPath }),
  push: (repoPath: string) => gitResult("push", { repoPath }),
  forcePush: (repoPath: string) => gitResult("force_push", { repoPath }),
  stash: (repoPath: string, message?: string | null, paths?: string[] | null) =>
    gitResult("stash", { repoPath, message: message ?? null, paths: paths ?? null }),
  commit: (repoPath: string, message: string) => gitResult("commit", { repoPath, message }),
  switchBranch: (repoPath: string, branch: string, leaveHead?: string) =>
    gitResult("switch_branch", leaveHead === undefined ? { repoPath, branch } : { repoPath, branch, leaveHead }),
  createBranch: (repoPath: string, name: string, startPoint: string) =>
    gitResult("create_branch", { repoPath, name, startPoint }),
  revertToCommit: (repoPath: string, target: string) => gitResult("revert_to_commit", { repoPath, target }),
  stashPop: (repoPath: string) => gitResult("stash_pop", { repoPath }),
  applyStash: (repoPath: string, stashRef: string) => gitResult("apply_stash", { repoPath, stashRef }),
  popStash: (repoPath: string, stashRef: string) => gitResult("pop_stash", { repoPath, stashRef }),
  dropStash: (repoPath: string, stashRef: string) => gitResult("drop_stash", { repoPath, stashRef }),
  uncommitTo: (repoPath: string, targetHash: string) => gitResult("uncommit_to", { repoPath, targetHash }),
  hardResetTo: (repoPath: string, targetHash: string) => gitResult("hard_reset_to", { repoPath, targetHash }),
  undoCreateBranch: (repoPath: string, name: string, startPoint: string) =>
    gitResult("undo_create_branch", { repoPath, name, startPoint }),
  mergeBranch: (repoPath: string, target: string) => gitResult("merge_branch", { repoPath, target }),
  continueMerge: (repoPath: string) => gitResult("continue_merge", { repoPath }),
  rebaseBranch: (repoPath: string, target: string) => gitResult("rebase_branch", { repoPath, target }),
  continueRebase: (repoPath: string) => gitResult("continue_rebase", { repoPath }),
  continueRevert: (repoPath: string) => gitResult("continue_revert", { repoPath }),
  resetToCommit: (repoPath: string, targetHash: string, mode: ResetMode) =>
    gitResult("reset_to_commit", { repoPath, targetHash, mode }),
  runUndo: (repoPath: string, action: JsonValue, expectedState: string) =>
    gitResult("run_undo", { repoPath, action, expectedState }),

  // Commands answering a mapped record or list
  openRepo: async (path: string): Promise<RepoInfo> => toRepoInfo(await callCommand("open_repo", { path })),
  initRepo: async (path: string, remoteUrl: string | null): Promise<RepoInfo> =>
    toRepoInfo(await callCommand("init_repo", { path, remoteUrl })),
  cloneRepo: async (url: string, destinationDir: string): Promise<RepoInfo> =>
    toRepoInfo(await callCommand("clone_repo", { url, destinationDir })),
  status: async (repoPath: string): Promise<FileStatus[]> =>
    (await callCommand("status", { repoPath })).map(toFileStatus),
  listBranches: async (repoPath: string): Promise<BranchInfo[]> =>
    (await callCommand("list_branches", { repoPath })).map(toBranchInfo),
  commitGraph: async (repoPath: string, limit: number): Promise<CommitGraph> =>
    toCommitGraph(await callCommand("commit_graph", { repoPath, limit })),
  listStashes: async (repoPath: string): Promise<StashEntry[]> =>
    (await callCommand("list_stashes", { repoPath })).map(toStashEntry),
  fileHunks: async (repoPath: string, path: string): Promise<FileHunks> =>
    toFileHunks(await callCommand("file_hunks", { repoPath, path })),
  undoPreflight: async (repoPath: string, actions: JsonValue[]): Promise<UndoCheck[]> =>
    (await callCommand("undo_preflight", { repoPath, actions })).map(toUndoCheck),
  loadUndoHistory: async (repoPath: string): Promise<UndoHistoryEntry[]> =>
    (await callCommand("load_undo_history", { repoPath })).map(toUndoHistoryEntry),
  mergePreview: async (repoPath: string, target: string): Promise<MergePreview> =>
    toMergePreview(await callCommand("merge_preview", { repoPath, target })),
  rebasePreflight: async (repoPath: string, target: string): Promise<RebasePreflight> =>
    toRebasePreflight(await callCommand("rebase_preflight", { repoPath, target })),
  rebaseStatus: async (repoPath: string): Promise<RebaseStatus> =>
    toRebaseStatus(await callCommand("rebase_status", { repoPath })),
  resetPreflight: async (repoPath: string, targetHash: string): Promise<ResetPreflight> =>
    toResetPreflight(await callCommand("reset_preflight", { repoPath, targetHash })),
  revertPreflight: async (repoPath: string, target: string): Promise<RevertPreflight> =>
    toRevertPreflight(await callCommand("revert_preflight", { repoPath, target })),

  // Commands whose answer is handed on as it comes
  repoFingerprint: (repoPath: string): Promise<string> => callCommand("repo_fingerprint", { repoPath }),
  checkGitAvailable: (): Promise<GitAvailability> => callCommand("check_git_available", {}),
  checkGitIdentity: (repoPath: string): Promise<GitIdentity> => callCommand("check_git_identity", { repoPath }),
  conflictedFiles: (repoPath: string): Promise<string[]> => callCommand("conflicted_files", { repoPath }),
  hasConflictMarkers: (repoPath: string, path: string): Promise<boolean> =>
    callCommand("has_conflict_markers", { repoPath, path }),
  diffNameStatus: (repoPath: string, range: string): Promise<NameStatus[]> =>
    callCommand("diff_name_status", { repoPath, range }),
  checkTourOffered: (): Promise<boolean> => callCommand("check_tour_offered", {}),
  runRawCommand: (repoPath: string, input: string): Promise<RawCommandOutput> =>
    callCommand("run_raw_command", { repoPath, input }),

  // Commands without a value
  stageFile: (repoPath: string, path: string) => run("stage_file", { repoPath, path }),
  unstageFile: (repoPath: string, path: string) => run("unstage_file", { repoPath, path }),
  discardFile: (repoPath: string, path: string) => run("discard_file", { repoPath, path }),
  stageHunkLines: (repoPath: string, path: string, hunkIndex: number, lines: number[], hunk: string) =>
    run("stage_hunk_lines", { repoPath, path, hunkIndex, lines, hunk }),
  discardHunkLines: (repoPath: string, path: string, hunkIndex: number, lines: number[], hunk: string) =>
    run("discard_hunk_lines", { repoPath, path, hunkIndex, lines, hunk }),
  unstageHunkLines: (repoPath: string, path: string, hunkIndex: number, lines: number[], hunk: string) =>
    run("unstage_hunk_lines", { repoPath, path, hunkIndex, lines, hunk }),
  saveUndoHistory: (repoPath: string, entries: UndoHistoryEntry[]) =>
    run("save_undo_history", { repoPath, entries: entries.map(fromUndoHistoryEntry) }),
  setGitIdentity: (repoPath: string, name: string, email: string) => run("set_git_identity", { repoPath, name, email }),
  /** Null once aborted; the files changed since the pause when the abort refused (none of them confirmed). */
  abortMerge: async (repoPath: string, discardFiles?: string[]): Promise<string[] | null> =>
    changedSincePause(await callCommand("abort_merge", discardFiles ? { repoPath, discardFiles } : { repoPath })),
  abortRebase: async (repoPath: string, discardFiles?: string[]): Promise<string[] | null> =>
    changedSincePause(await callCommand("abort_rebase", discardFiles ? { repoPath, discardFiles } : { repoPath })),
  abortRevert: async (repoPath: string, discardFiles?: string[]): Promise<string[] | null> =>
    changedSincePause(await callCommand("abort_revert", discardFiles ? { repoPath, discardFiles } : { repoPath })),
  markTourOffered: () => run("mark_tour_offered", {}),

  // Framework services
  /** One folder from the native picker, or null when the dialog gives no path (the user cancelled). */
  pickFolder: async (): Promise<string | null> => {
    const chosen = await openFolderDialog({ title: PICK_FOLDER_TITLE });
    return typeof chosen === "string" ? chosen : null;
  },
  /** Opens a web address with the system's default handler. */
  openExternalUrl: (url: string): Promise<void> => openUrl(url),

  withTarget,
};

export type BackendApi = typeof backendApi;
