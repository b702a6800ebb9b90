// The whole command surface between the page and the native side, as one type: for every command its exact
// argument object (camelCase keys) and the answer as the native side writes it. `callCommand` accepts only
// these names and these argument shapes, so a misspelt command or key fails to compile. commandMap.test.ts
// checks this map and the wire records against tests/data/commands.txt, where the native side's are checked.
import { invoke } from "../bridge/invoke";
import type {
  AbortPausedWire,
  BranchInfoWire,
  CommitGraphWire,
  FileHunksWire,
  FileStatusWire,
  GitAvailability,
  GitIdentity,
  GitResultWire,
  MergePreviewWire,
  NameStatus,
  RawCommandOutput,
  RebasePreflightWire,
  RebaseStatusWire,
  RepoInfoWire,
  ResetMode,
  ResetPreflightWire,
  RevertPreflightWire,
  StashEntryWire,
  UndoHistoryEntryWire,
  JsonValue,
  UndoCheckWire,
} from "./records";

type NoArgs = Record<string, never>;
type Repo = { repoPath: string };
/** The files the user agreed to throw away, as the refused abort named them. */
type AbortPaused = { repoPath: string; discardFiles?: string[] };
type RepoFile = { repoPath: string; path: string };
/** `hunk` is the hunk's text as the view showed it: the native side applies nothing when the file's hunk is another now. */
type ShownHunk = { repoPath: string; path: string; hunkIndex: number; hunk: string };
type HunkLines = ShownHunk & { lines: number[] };
type BranchAt = { repoPath: string; name: string; startPoint: string };

interface Command<A, R> {
  args: A;
  answer: R;
}

export interface CommandMap {
  // Repository, identity, console
  check_git_available: Command<NoArgs, GitAvailability>;
  open_repo: Command<{ path: string }, RepoInfoWire>;
  init_repo: Command<{ path: string; remoteUrl: string | null }, RepoInfoWire>;
  clone_repo: Command<{ url: string; destinationDir: string }, RepoInfoWire>;
  check_git_identity: Command<Repo, GitIdentity>;
  set_git_identity: Command<{ repoPath: string; name: string; email: string }, null>;
  repo_fingerprint: Command<Repo, string>;
  run_raw_command: Command<{ repoPath: string; input: string }, RawCommandOutput>;
  // Working tree, files and hunks
  status: Command<Repo, FileStatusWire[]>;
  stage_file: Command<RepoFile, null>;
  unstage_file: Command<RepoFile, null>;
  discard_file: Command<RepoFile, null>;
  file_diff: Command<{ repoPath: string; path: string; staged: boolean }, string>;
  file_hunks: Command<RepoFile, FileHunksWire>;
  stage_hunk: Command<ShownHunk, null>;
  discard_hunk: Command<ShownHunk, null>;
  stage_hunk_lines: Command<HunkLines, null>;
  unstage_hunk_lines: Command<HunkLines, null>;
  discard_hunk_lines: Command<HunkLines, null>;
  // History, commits, reset and revert
  commit_graph: Command<{ repoPath: string; limit: number }, CommitGraphWire>;
  commit: Command<{ repoPath: string; message: string }, GitResultWire>;
  uncommit_to: Command<{ repoPath: string; targetHash: string }, GitResultWire>;
  hard_reset_to: Command<{ repoPath: string; targetHash: string }, GitResultWire>;
  reset_preflight: Command<{ repoPath: string; targetHash: string }, ResetPreflightWire>;
  reset_to_commit: Command<{ repoPath: string; targetHash: string; mode: ResetMode }, GitResultWire>;
  revert_to_commit: Command<{ repoPath: string; target: string }, GitResultWire>;
  revert_preflight: Command<{ repoPath: string; target: string }, RevertPreflightWire>;
  continue_revert: Command<Repo, GitResultWire>;
  abort_revert: Command<AbortPaused, AbortPausedWire>;
  diff_name_status: Command<{ repoPath: string; range: string }, NameStatus[]>;
  // Branches, merge, rebase and conflicts
  list_branches: Command<Repo, BranchInfoWire[]>;
  switch_branch: Command<{ repoPath: string; branch: string; leaveHead?: string | null }, GitResultWire>;
  create_branch: Command<BranchAt, GitResultWire>;
  undo_create_branch: Command<BranchAt, GitResultWire>;
  merge_preview: Command<{ repoPath: string; target: string }, MergePreviewWire>;
  merge_branch: Command<{ repoPath: string; target: string }, GitResultWire>;
  continue_merge: Command<Repo, GitResultWire>;
  abort_merge: Command<AbortPaused, AbortPausedWire>;
  rebase_preflight: Command<{ repoPath: string; target: string }, RebasePreflightWire>;
  rebase_branch: Command<{ repoPath: string; target: string }, GitResultWire>;
  rebase_status: Command<Repo, RebaseStatusWire>;
  continue_rebase: Command<Repo, GitResultWire>;
  abort_rebase: Command<AbortPaused, AbortPausedWire>;
  conflicted_files: Command<Repo, string[]>;
  has_conflict_markers: Command<RepoFile, boolean>;
  // Stashes and remotes
  stash: Command<{ repoPath: string; message: string | null; paths: string[] | null }, GitResultWire>;
  stash_pop: Command<Repo, GitResultWire>;
  list_stashes: Command<Repo, StashEntryWire[]>;
  apply_stash: Command<{ repoPath: string; stashRef: string }, GitResultWire>;
  pop_stash: Command<{ repoPath: string; stashRef: string }, GitResultWire>;
  drop_stash: Command<{ repoPath: string; stashRef: string }, GitResultWire>;
  pull: Command<Repo, GitResultWire>;
  push: Command<Repo, GitResultWire>;
  force_push: Command<Repo, GitResultWire>;
  // Undo history and tour marker
  load_undo_history: Command<Repo, UndoHistoryEntryWire[]>;
  save_undo_history: Command<{ repoPath: string; entries: UndoHistoryEntryWire[] }, null>;
  undo_preflight: Command<{ repoPath: string; actions: JsonValue[] }, UndoCheckWire[]>;
  run_undo: Command<{ repoPath: string; action: JsonValue; expectedState: string }, GitResultWire>;
  check_tour_offered: Command<NoArgs, boolean>;
  mark_tour_offered: Command<NoArgs, null>;
}

export type CommandName = keyof CommandMap;
export type CommandArgs<K extends CommandName> = CommandMap[K]["args"];
export type CommandAnswer<K extends CommandName> = CommandMap[K]["answer"];

/** Calls one command of the table; resolves with its answer as written, rejects with its error text. */
export function callCommand<K extends CommandName>(cmd: K, args: CommandArgs<K>): Promise<CommandAnswer<K>> {
  return invoke<CommandAnswer<K>>(cmd, args);
}
