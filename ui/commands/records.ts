// The records of the command surface in both forms: as the native side writes them (snake_case fields) and as
// the page reads them (page form: a new object with exactly the record's fields, each name in camelCase, every
// value unchanged). The mapping functions here are the only place where one becomes the other.

// ---- Wire forms ---------------------------------------------------------------------------------------------

// ---- A result's data, as it comes (camelCase keys), by command and outcome ------------------------------------

/** What an action left: the branch checked out ("" when detached) and the full commit HEAD points at. */
export interface HeadLeft {
  branch: string;
  head: string;
}

/** One of the newest commits a switch would leave to the reflog: the short hash, the subject as cut. */
export interface LeftCommit {
  hash: string;
  subject: string;
}

/** Where a push went: the remote, the branch there, the remote-tracking branch that follows it. */
export interface PushTarget {
  remote: string;
  branch: string;
  trackingRef: string;
}

/** A stop on conflicts: the branch, the unmerged files, and what the paused operation was taking in. */
export interface ConflictStop {
  branch: string;
  files: string[];
  target?: string;
}

export interface RemoteNamed {
  remote: string;
}

/** A refused non-fast-forward, and whether the remote's branch went back to a commit HEAD once was at. */
export interface RemoteRewound {
  remote: string;
  rewound: boolean;
}

export interface CommitDone {
  files: number;
  branch: string;
  before: string;
  after: string;
  beforeHead: string | null;
  /** The full commit an undo of the action returns to. */
  beforeHash: string | null;
  left: HeadLeft;
}

export interface ResetDone {
  before: string;
  after: string;
  beforeHash: string;
  left: HeadLeft;
}

export interface ResetToCommitDone extends ResetDone {
  commits: number;
  branch: string;
  target: string;
  mode: string;
}

export interface RevertDone {
  commits: number;
  target: string;
  before: string;
  after: string;
  beforeHash: string;
  left: HeadLeft;
}

/** A continued merge, rebase or revert that finished. */
export interface StepDone {
  branch: string;
  after: string;
  /** A merge that went on from conflicts: the files it had stopped on, which the user resolved. */
  resolved?: string[];
}

export interface SwitchDone {
  after: string;
  before: string;
  branch: string;
  carriedOverUncommitted: number;
  left: HeadLeft;
}

/** A switch refused while HEAD holds commits nothing else does: the newest of them, and HEAD to leave them at. */
export interface SwitchRefused {
  leftBehind?: LeftCommit[];
  leftBehindCount?: number;
  leftHead?: string;
}

export interface BranchCreated {
  after: string;
  before: string;
  branch: string;
  from: string;
  left: HeadLeft;
}

export interface BranchUncreated {
  after: string;
  before: string;
}

export interface MergeDone {
  commits: number;
  branch: string;
  target: string;
  fastForward: boolean;
  before: string;
  after: string;
}

export interface RebaseDone {
  commits: number;
  branch: string;
  target: string;
  before: string;
  after: string;
}

/** A stash: whether it made an entry, and the entry's own commit. */
export interface StashMade {
  entryMade: boolean;
  stashCommit: string | null;
  files: number;
  before: string;
  after: string;
  /** A stash of chosen files: those files. */
  taken?: string[];
  /** Every file still changed once it ran, untracked ones included. */
  stillChanged?: string[];
}

export interface StashNotMade {
  entryMade?: boolean;
  stashCommit?: string | null;
}

export interface StashNamed {
  stashRef: string;
}

export interface PullDone {
  commits: number;
  remote: string;
  before: string;
  after: string;
  beforeHash: string;
  left: HeadLeft;
}

export interface PushDone {
  commits: number;
  remote: string;
  before: string;
  /** The upstream's full commit, which an undo of the push returns to. */
  beforeHash: string | null;
  hadUpstream: boolean;
  after: string;
  left: HeadLeft;
  pushedTo?: PushTarget;
}

export interface ForcePushDone {
  remote: string;
  before: string;
  after: string;
}

/** A refused undo: "stale", "blocked" or "moved" (nothing ran). */
export interface UndoRefusal {
  refusal: string;
}

/** A push undo: whether the revert was pushed; when its push failed, the revert commit that stays (full). */
export interface PushUndone {
  pushed: boolean;
  revertKept?: string;
  branch?: string;
}

/** An undo answers with the data of the command it ran, and what UndoRefusal and PushUndone add. */
export type UndoRunData = { [key: string]: JsonValue };

/** The data each command's result carries, by outcome; an outcome not named carries an empty object. */
export interface ResultDataOf {
  commit: { success: CommitDone };
  uncommit_to: { success: ResetDone };
  hard_reset_to: { success: ResetDone };
  reset_to_commit: { success: ResetToCommitDone };
  revert_to_commit: { success: RevertDone; conflict: ConflictStop };
  continue_revert: { success: StepDone; conflict: ConflictStop };
  switch_branch: { success: SwitchDone; failed: SwitchRefused };
  create_branch: { success: BranchCreated; failed: SwitchRefused };
  undo_create_branch: { success: BranchUncreated };
  merge_branch: { success: MergeDone; conflict: ConflictStop };
  continue_merge: { success: StepDone; conflict: ConflictStop };
  rebase_branch: { success: RebaseDone; conflict: ConflictStop };
  continue_rebase: { success: StepDone; conflict: ConflictStop };
  stash: { success: StashMade; failed: StashNotMade };
  stash_pop: { conflict: ConflictStop };
  apply_stash: { success: StashNamed; conflict: ConflictStop };
  pop_stash: { success: StashNamed; conflict: ConflictStop };
  drop_stash: { success: StashNamed };
  pull: {
    success: PullDone;
    conflict: ConflictStop;
    auth_error: RemoteNamed;
    network_error: RemoteNamed;
    non_fast_forward: RemoteRewound;
  };
  push: { success: PushDone; auth_error: RemoteNamed; network_error: RemoteNamed; non_fast_forward: RemoteRewound };
  force_push: {
    success: ForcePushDone;
    auth_error: RemoteNamed;
    network_error: RemoteNamed;
    non_fast_forward: RemoteRewound;
  };
  run_undo: {
    success: UndoRunData;
    conflict: UndoRunData;
    failed: UndoRunData;
    auth_error: UndoRunData;
    network_error: UndoRunData;
    non_fast_forward: UndoRunData;
  };
}

type DataRecord =
  | { [C in Exclude<keyof ResultDataOf, "run_undo">]: ResultDataOf[C][keyof ResultDataOf[C]] }[Exclude<
      keyof ResultDataOf,
      "run_undo"
    >]
  | UndoRefusal
  | PushUndone;
type KeyOfAny<T> = T extends unknown ? keyof T : never;
type ValueAt<T, K extends PropertyKey> = T extends unknown ? (K extends keyof T ? T[K] : never) : never;

/**
 * A result's data as the page reads it without knowing the command: every key of every record above, each of
 * the kinds its records give it, and each may be absent.
 */
export type GitResultData = { [K in KeyOfAny<DataRecord>]?: ValueAt<DataRecord, K> };

/** An abort's answer: null once aborted; the files changed since the pause when it refused to throw them away. */
export type AbortPausedWire = null | { changed_since_pause: string[] };

export interface GitResultWire {
  success: boolean;
  auth_error: boolean;
  network_error: boolean;
  conflict: boolean;
  non_fast_forward: boolean;
  raw_stderr: string | null;
  data: GitResultData | null;
  command: string;
}

export interface RepoInfoWire {
  name: string;
  path: string;
  current_branch: string;
}

export interface GraphCommitWire {
  hash: string;
  parents: string[];
  author: string;
  date: string;
  message: string;
  refs: string[];
  lane: number;
  row: number;
  on_remote: boolean;
}

export interface GraphEdgeWire {
  from: string;
  to: string;
  from_lane: number;
  from_row: number;
  to_lane: number;
  to_row: number;
}

export interface CommitGraphWire {
  commits: GraphCommitWire[];
  edges: GraphEdgeWire[];
  lane_count: number;
  has_more: boolean;
  /** A sentence naming the refs git cannot read, which the graph leaves out; null when there are none. */
  warning: string | null;
}

export interface FileStatusWire {
  path: string;
  staged: boolean;
  status_label: string;
  /** The name git gave is not UTF-8: `path` shows it with U+FFFD in place of what it can't carry, names no file. */
  path_lossy: boolean;
}

/** Why a changed file can only be staged, unstaged or discarded whole. */
export type WholeFileReason = "binary" | "type_change" | "folder";

export interface FileHunksWire {
  hunks: string[];
  whole_file_only: boolean;
  staged: boolean;
  /** Set when `whole_file_only` is: a binary file (or a mode change), a type change, an untracked folder. */
  whole_file_reason: WholeFileReason | null;
  /** The diff creates the file (untracked, or only intended to be added): taking every line back out removes it. */
  new_file: boolean;
}

export interface BranchInfoWire {
  name: string;
  is_current: boolean;
  upstream: string | null;
  ahead: number;
  behind: number;
  upstream_gone: boolean;
}

export interface StashEntryWire {
  stash_ref: string;
  message: string;
  branch: string | null;
  date: string;
}

export interface MergePreviewWire {
  outcome: MergeOutcome;
  commits: number;
  files: string[];
  current_branch: string;
}

export interface RebasePreflightWire {
  current_branch: string;
  target: string;
  total_commits: number;
  already_pushed_count: number;
  has_upstream: boolean;
  upstream: string | null;
}

/** One commit an undo would also take, as `undo_preflight` names it. */
export interface UndoCommit {
  hash: string;
  subject: string;
}

/** ready: the repository holds what the action left; changed: the undo takes more (the commits are listed);
 * blocked: it can't run now; stale: the action no longer stands. */
export type UndoCheckStatus = "ready" | "changed" | "blocked" | "stale";

export interface UndoCheckWire {
  status: UndoCheckStatus;
  reason: string;
  recorded: boolean;
  branch: string;
  commits: UndoCommit[];
  commit_count: number;
  already_pushed_count: number;
  merges: number;
  stash_ref: string;
  stash_message: string;
  state: string;
}

export interface RevertPreflightWire {
  target: string;
  commits: number;
  merges: number;
  reason: string;
}

export interface ResetPreflightWire {
  current_branch: string;
  target: string;
  commits: number;
  already_pushed_count: number;
  has_uncommitted_changes: boolean;
}

export interface RebaseStatusWire {
  in_progress: boolean;
  current: number;
  total: number;
}

/** Any JSON value: the undo entry's `action` travels through the native side unchanged. */
export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export interface UndoHistoryEntryWire {
  id: string;
  kind: string;
  action: JsonValue;
  label: string;
  timestamp_ms: number;
}

// ---- Records read as they come ------------------------------------------------------------------------------

export interface GitAvailability {
  available: boolean;
  version: string | null;
}

export interface GitIdentity {
  name: string | null;
  email: string | null;
}

export interface RawCommandOutput {
  command: string;
  success: boolean;
  stdout: string;
  stderr: string;
}

export interface NameStatus {
  path: string;
  status: "added" | "modified" | "deleted" | "renamed";
}

// ---- Page forms ---------------------------------------------------------------------------------------------

export interface GitResult {
  success: boolean;
  authError: boolean;
  networkError: boolean;
  conflict: boolean;
  nonFastForward: boolean;
  rawStderr: string | null;
  data: GitResultData;
  command: string;
}

export interface RepoInfo {
  name: string;
  path: string;
  currentBranch: string;
}

export interface GraphCommit {
  hash: string;
  parents: string[];
  author: string;
  date: string;
  message: string;
  refs: string[];
  lane: number;
  row: number;
  onRemote: boolean;
}

export interface GraphEdge {
  from: string;
  to: string;
  fromLane: number;
  fromRow: number;
  toLane: number;
  toRow: number;
}

export interface CommitGraph {
  laneCount: number;
  hasMore: boolean;
  commits: GraphCommit[];
  edges: GraphEdge[];
  /** A sentence naming the refs the graph leaves out because git cannot read them; absent when none. */
  warning?: string;
}

export interface FileStatus {
  path: string;
  staged: boolean;
  statusLabel: string;
  /** The name can't be carried to git exactly: every action on it is refused. */
  pathLossy: boolean;
}

export interface FileHunks {
  /** Each hunk's text, "@@" line first; a line command sends back the text its lines were picked from. */
  hunks: string[];
  wholeFileOnly: boolean;
  staged: boolean;
  wholeFileReason: WholeFileReason | null;
  /** The diff creates the file: an empty tracked file given lines starts its hunk from nothing too, but stays. */
  newFile: boolean;
}

export interface BranchInfo {
  name: string;
  isCurrent: boolean;
  upstream: string | null;
  ahead: number;
  behind: number;
  /** The upstream is set but was deleted on the remote: ahead and behind count nothing then. */
  upstreamGone: boolean;
}

export interface StashEntry {
  stashRef: string;
  message: string;
  branch: string | null;
  date: string;
}

export type MergeOutcome = "fastForward" | "clean" | "conflict";

export interface MergePreview {
  outcome: MergeOutcome;
  commits: number;
  files: string[];
  currentBranch: string;
}

export interface RebasePreflight {
  currentBranch: string;
  target: string;
  totalCommits: number;
  alreadyPushedCount: number;
  hasUpstream: boolean;
  upstream: string | null;
}

/** What a revert to a commit would make: its revert commits, the merges among them, or why it can't run. */
export interface RevertPreflight {
  target: string;
  commits: number;
  /** Merges reverted against their first parent, which takes back all they brought in. */
  merges: number;
  /** Empty when the revert can run. */
  reason: string;
}

export interface ResetPreflight {
  currentBranch: string;
  target: string;
  commits: number;
  alreadyPushedCount: number;
  hasUncommittedChanges: boolean;
}

export interface RebaseStatus {
  inProgress: boolean;
  current: number;
  total: number;
}

export interface UndoHistoryEntry {
  id: string;
  kind: string;
  action: JsonValue;
  label: string;
  timestampMs: number;
}

export type ResetMode = "soft" | "mixed" | "hard";

// ---- Mappings -----------------------------------------------------------------------------------------------

export function toGitResult(wire: GitResultWire): GitResult {
  return {
    success: wire.success,
    authError: wire.auth_error,
    networkError: wire.network_error,
    conflict: wire.conflict,
    nonFastForward: wire.non_fast_forward,
    rawStderr: wire.raw_stderr,
    data: wire.data ?? {},
    command: wire.command,
  };
}

export function toRepoInfo(wire: RepoInfoWire): RepoInfo {
  return { name: wire.name, path: wire.path, currentBranch: wire.current_branch };
}

export function toGraphCommit(wire: GraphCommitWire): GraphCommit {
  return {
    hash: wire.hash,
    parents: wire.parents,
    author: wire.author,
    date: wire.date,
    message: wire.message,
    refs: wire.refs,
    lane: wire.lane,
    row: wire.row,
    onRemote: wire.on_remote,
  };
}

export function toGraphEdge(wire: GraphEdgeWire): GraphEdge {
  return {
    from: wire.from,
    to: wire.to,
    fromLane: wire.from_lane,
    fromRow: wire.from_row,
    toLane: wire.to_lane,
    toRow: wire.to_row,
  };
}

export function toCommitGraph(wire: CommitGraphWire): CommitGraph {
  return {
    laneCount: wire.lane_count,
    hasMore: wire.has_more,
    commits: wire.commits.map(toGraphCommit),
    edges: wire.edges.map(toGraphEdge),
    ...(wire.warning !== null ? { warning: wire.warning } : {}),
  };
}

export function toFileStatus(wire: FileStatusWire): FileStatus {
  return { path: wire.path, staged: wire.staged, statusLabel: wire.status_label, pathLossy: wire.path_lossy };
}

export function toFileHunks(wire: FileHunksWire): FileHunks {
  return {
    hunks: wire.hunks,
    wholeFileOnly: wire.whole_file_only,
    staged: wire.staged,
    wholeFileReason: wire.whole_file_reason,
    newFile: wire.new_file,
  };
}

export function toBranchInfo(wire: BranchInfoWire): BranchInfo {
  return {
    name: wire.name,
    isCurrent: wire.is_current,
    upstream: wire.upstream,
    ahead: wire.ahead,
    behind: wire.behind,
    upstreamGone: wire.upstream_gone === true,
  };
}

export function toStashEntry(wire: StashEntryWire): StashEntry {
  return { stashRef: wire.stash_ref, message: wire.message, branch: wire.branch ?? null, date: wire.date };
}

export function toMergePreview(wire: MergePreviewWire): MergePreview {
  return {
    outcome: wire.outcome,
    commits: wire.commits,
    files: wire.files,
    currentBranch: wire.current_branch,
  };
}

export function toRebasePreflight(wire: RebasePreflightWire): RebasePreflight {
  return {
    currentBranch: wire.current_branch,
    target: wire.target,
    totalCommits: wire.total_commits,
    alreadyPushedCount: wire.already_pushed_count,
    hasUpstream: wire.has_upstream,
    upstream: wire.upstream ?? null,
  };
}

/** What `undo_preflight` found for one entry; `state` goes back to `run_undo` unread. */
export interface UndoCheck {
  status: UndoCheckStatus;
  reason: string;
  recorded: boolean;
  branch: string;
  commits: UndoCommit[];
  commitCount: number;
  /** Of the commits the undo takes off the branch, how many its upstream already has. */
  alreadyPushedCount: number;
  /** A push's undo: the merges among the reverted commits, each reverted against its first parent. */
  merges: number;
  stashRef: string;
  stashMessage: string;
  state: string;
}

export function toUndoCheck(wire: UndoCheckWire): UndoCheck {
  return {
    status: wire.status,
    reason: wire.reason,
    recorded: wire.recorded,
    branch: wire.branch,
    commits: wire.commits.map((c) => ({ hash: c.hash, subject: c.subject })),
    commitCount: wire.commit_count,
    alreadyPushedCount: wire.already_pushed_count,
    merges: wire.merges,
    stashRef: wire.stash_ref,
    stashMessage: wire.stash_message,
    state: wire.state,
  };
}

export function toRevertPreflight(wire: RevertPreflightWire): RevertPreflight {
  return { target: wire.target, commits: wire.commits, merges: wire.merges, reason: wire.reason };
}

export function toResetPreflight(wire: ResetPreflightWire): ResetPreflight {
  return {
    currentBranch: wire.current_branch,
    target: wire.target,
    commits: wire.commits,
    alreadyPushedCount: wire.already_pushed_count,
    hasUncommittedChanges: wire.has_uncommitted_changes,
  };
}

export function toRebaseStatus(wire: RebaseStatusWire): RebaseStatus {
  return { inProgress: wire.in_progress, current: wire.current, total: wire.total };
}

export function toUndoHistoryEntry(wire: UndoHistoryEntryWire): UndoHistoryEntry {
  return {
    id: wire.id,
    kind: wire.kind,
    action: wire.action,
    label: wire.label,
    timestampMs: wire.timestamp_ms,
  };
}

/** The stored form of an undo entry keeps the undo-history file's snake_case field name. */
export function fromUndoHistoryEntry(entry: UndoHistoryEntry): UndoHistoryEntryWire {
  return {
    id: entry.id,
    kind: entry.kind,
    action: entry.action,
    label: entry.label,
    timestamp_ms: entry.timestampMs,
  };
}

/**
 * A copy of a page-form result whose `data` is a new object with `target` set (replacing one already there).
 * Neither the given result nor its data changes.
 */
export function withTarget(result: GitResult, target: string): GitResult {
  return { ...result, data: { ...result.data, target } };
}
