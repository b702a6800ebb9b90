// What can be undone and how: the record kept for each undoable action, the rule that derives it from an
// action's result, the texts shown for it, and its stored form in the repository's undo-history file.
import { revertMergesText, type ActionKind } from "../explain/catalogue";
import type {
  GitResult,
  GitResultData,
  JsonValue,
  PushTarget,
  ResetMode,
  UndoCheck,
  UndoHistoryEntry,
} from "../commands/records";

/**
 * What the action left, so that an undo can tell whether the repository still holds it: the branch checked
 * out ("" when HEAD was detached) and the full commit HEAD pointed at. Entries recorded before these were kept
 * lack them, and are undone with the checks that can be made without them.
 */
export interface UndoLeft {
  branch?: string;
  head?: string;
}

/**
 * Where a push went: the remote, the branch there (its full ref, `refs/heads/main`) and the remote-tracking branch
 * that follows it here (`refs/remotes/origin/main`). The undo pushes its revert there and nowhere else; entries
 * recorded before it was kept push to the branch's upstream as it is when they are undone.
 */
export type UndoPushedTo = PushTarget;

/** How one action is undone; `kind` selects the other fields. Hashes are full where they were recorded so. */
export type UndoAction =
  | ({ kind: "pull"; targetHash: string } & UndoLeft)
  /** `reverted`: the revert an earlier undo made and could not push; undoing again only pushes it. */
  | ({ kind: "push"; targetHash: string; pushedTo?: UndoPushedTo; reverted?: string } & UndoLeft)
  /** `stashCommit` is the entry's own stash commit; entries recorded without it pop the newest stash. */
  | { kind: "stash"; stashCommit?: string }
  | ({ kind: "commit"; targetHash: string } & UndoLeft)
  | ({ kind: "switchBranch"; targetBranch: string } & UndoLeft)
  | ({ kind: "createBranch"; name: string; startPoint: string } & UndoLeft)
  | ({ kind: "revert"; targetHash: string } & UndoLeft)
  /** `mode` is the reset's own mode; entries recorded without it are undone with a hard reset. */
  | ({ kind: "reset"; targetHash: string; mode?: ResetMode } & UndoLeft);

export type UndoKind = UndoAction["kind"];

/** One entry of the page's undo history. */
export interface UndoHistoryItem {
  id: string;
  action: UndoAction;
  /** When the entry was recorded, milliseconds since the Unix epoch. */
  timestampMs: number;
}

/** Recording cuts the history to this many entries. */
export const MAX_UNDO_HISTORY = 20;

/** The text of the undo button, of a history row and of the confirmation's confirm button. */
export const undoLabels: Record<UndoKind, string> = {
  pull: "undo pull",
  push: "undo push",
  stash: "undo stash",
  commit: "undo commit",
  switchBranch: "undo switch",
  createBranch: "undo new branch",
  revert: "undo revert",
  reset: "undo reset",
};

/** The message of the "undo this?" confirmation. */
export function describeUndo(action: UndoAction): string {
  switch (action.kind) {
    case "pull":
      return "moves your branch back to before the pull. only works if your working directory is clean right now.";
    case "push":
      return "reverts the commits you just pushed and pushes that revert. nothing is deleted from history, and this is safe even though it already reached the remote.";
    case "stash":
      return "brings back the changes you just stashed.";
    case "commit":
      return "undoes the commit but keeps every change staged, ready to commit again.";
    case "switchBranch":
      return `switches back to ${action.targetBranch}.`;
    case "createBranch":
      return `deletes ${action.name} and switches back to ${action.startPoint}. only works if you haven't committed anything on it yet.`;
    case "revert":
      return "undoes the revert and keeps the changes staged, ready to commit again.";
    case "reset":
      return "moves your branch back to before the reset. changes a hard reset threw away can't be brought back.";
  }
}

/**
 * A count read from a result's data: missing or null is 0, a number is itself, a text holding a number is that
 * number; anything else is no count at all (null), which fails every test that needs one.
 */
function countOf(value: unknown): number | null {
  if (value === undefined || value === null) return 0;
  if (typeof value === "number") return value;
  if (typeof value === "string" && value.trim() !== "") {
    const n = Number(value);
    return Number.isNaN(n) ? null : n;
  }
  return null;
}

function isPositiveCount(value: unknown): boolean {
  const n = countOf(value);
  return n !== null && n > 0;
}

function isResetMode(value: unknown): value is ResetMode {
  return value === "soft" || value === "mixed" || value === "hard";
}

/** What the result says its action left, or nothing (an answer without it records an entry without it). */
function leftOf(data: GitResultData): UndoLeft {
  const left = data.left as unknown;
  if (left === null || typeof left !== "object") return {};
  const { branch, head } = left as { branch?: unknown; head?: unknown };
  return typeof branch === "string" && typeof head === "string" && head !== "" ? { branch, head } : {};
}

function pushedToOf(value: unknown): UndoPushedTo | null {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return null;
  const { remote, branch, trackingRef } = value as { remote?: unknown; branch?: unknown; trackingRef?: unknown };
  return typeof remote === "string" && typeof branch === "string" && typeof trackingRef === "string"
    ? { remote, branch, trackingRef }
    : null;
}

/** The commit an undo returns to: the full hash when the answer gives it, else the short form it shows. */
function targetOf(data: GitResultData, shown: unknown): string | null {
  if (typeof data.beforeHash === "string" && data.beforeHash !== "") return data.beforeHash;
  return typeof shown === "string" ? shown : null;
}

/**
 * The undo of a result that its caller explained as a success, or null when the action cannot be undone. Only
 * the result's data is read.
 */
export function deriveUndoAction(kind: ActionKind, result: GitResult): UndoAction | null {
  const data: GitResultData = result.data ?? {};
  const left = leftOf(data);
  const target = targetOf(data, data.before);
  switch (kind) {
    case "pull":
      return isPositiveCount(data.commits) && target !== null && typeof data.before === "string"
        ? { kind: "pull", targetHash: target, ...left }
        : null;
    case "push": {
      if (data.hadUpstream !== true || !isPositiveCount(data.commits) || target === null) return null;
      const pushedTo = pushedToOf(data.pushedTo);
      return pushedTo === null
        ? { kind: "push", targetHash: target, ...left }
        : { kind: "push", targetHash: target, ...left, pushedTo };
    }
    case "stash":
      // A stash that made no entry has nothing of its own to bring back.
      if (!isPositiveCount(data.files) || data.entryMade === false) return null;
      return typeof data.stashCommit === "string"
        ? { kind: "stash", stashCommit: data.stashCommit }
        : { kind: "stash" };
    case "commit": {
      if (typeof data.beforeHead !== "string") return null;
      const parent = targetOf(data, data.beforeHead);
      return parent === null ? null : { kind: "commit", targetHash: parent, ...left };
    }
    case "switchBranch":
      return typeof data.before === "string" && data.before !== data.after
        ? { kind: "switchBranch", targetBranch: data.before, ...left }
        : null;
    case "createBranch":
      return typeof data.branch === "string" && typeof data.from === "string"
        ? { kind: "createBranch", name: data.branch, startPoint: data.from, ...left }
        : null;
    case "revert":
      return target !== null ? { kind: "revert", targetHash: target, ...left } : null;
    case "reset":
      if (target === null) return null;
      return isResetMode(data.mode)
        ? { kind: "reset", targetHash: target, mode: data.mode, ...left }
        : { kind: "reset", targetHash: target, ...left };
    // Actions that record no undo entry.
    case "forcePush":
    case "applyStash":
    case "popStash":
    case "dropStash":
    case "undo":
    case "merge":
    case "rebase":
      return null;
  }
  // Every kind is a case above: a new kind fails to compile until it says whether it can be undone.
  const unhandled: never = kind;
  return unhandled;
}

/** A new identifier for a history entry. */
export function newUndoId(): string {
  const generator = globalThis.crypto as Crypto | undefined;
  if (generator && typeof generator.randomUUID === "function") return generator.randomUUID();
  return `${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

/** The action as the JSON value stored in the file (members that are absent stay absent). */
function actionJson(action: UndoAction): JsonValue {
  const json: { [key: string]: JsonValue } = {};
  for (const [key, value] of Object.entries(action)) {
    if (value !== undefined) json[key] = value as JsonValue;
  }
  return json;
}

/** The action as `undo_preflight` and `run_undo` take it: its stored form. */
export function undoActionJson(action: UndoAction): JsonValue {
  return actionJson(action);
}

/** The stored form of an entry, as the save command takes it. */
export function toStoredUndoEntry(item: UndoHistoryItem): UndoHistoryEntry {
  return {
    id: item.id,
    kind: item.action.kind,
    action: actionJson(item.action),
    label: undoLabels[item.action.kind],
    timestampMs: item.timestampMs,
  };
}

function text(value: JsonValue | undefined): value is string {
  return typeof value === "string";
}

/**
 * Reads a stored action. The file is written by this page, but it lives in the repository and anything may be
 * in it: an action of a kind outside the eight, or without the fields its kind needs, reads as null.
 */
export function parseUndoAction(value: JsonValue): UndoAction | null {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return null;
  const v = value;
  // Members recorded later than the first stored entries: present only when they were stored.
  const left: UndoLeft = text(v.branch) && text(v.head) ? { branch: v.branch, head: v.head } : {};
  switch (v.kind) {
    case "pull":
    case "commit":
    case "revert":
      return text(v.targetHash) ? { kind: v.kind, targetHash: v.targetHash, ...left } : null;
    case "push": {
      if (!text(v.targetHash)) return null;
      const pushedTo = pushedToOf(v.pushedTo);
      return {
        kind: "push",
        targetHash: v.targetHash,
        ...left,
        ...(pushedTo === null ? {} : { pushedTo }),
        ...(text(v.reverted) ? { reverted: v.reverted } : {}),
      };
    }
    case "reset":
      if (!text(v.targetHash)) return null;
      return isResetMode(v.mode)
        ? { kind: "reset", targetHash: v.targetHash, mode: v.mode, ...left }
        : { kind: "reset", targetHash: v.targetHash, ...left };
    case "stash":
      return text(v.stashCommit) ? { kind: "stash", stashCommit: v.stashCommit } : { kind: "stash" };
    case "switchBranch":
      return text(v.targetBranch) ? { kind: "switchBranch", targetBranch: v.targetBranch, ...left } : null;
    case "createBranch":
      return text(v.name) && text(v.startPoint)
        ? { kind: "createBranch", name: v.name, startPoint: v.startPoint, ...left }
        : null;
    default:
      return null;
  }
}

/**
 * A loaded entry as a history item: its `id`, `action` and `timestampMs` (the stored `kind` and `label` are
 * not read). An entry whose action cannot be read gives null: it could neither be labelled nor undone.
 */
export function fromStoredUndoEntry(entry: UndoHistoryEntry): UndoHistoryItem | null {
  const action = parseUndoAction(entry.action);
  return action === null ? null : { id: entry.id, action, timestampMs: entry.timestampMs };
}

/** The title of the confirmation the check leads to. */
export function undoCheckTitle(check: UndoCheck): string {
  return check.status === "blocked" || check.status === "stale" ? "can't undo this" : "undo this?";
}

function plural(n: number, one: string, many: string): string {
  return n === 1 ? one : many;
}

/** What happens to the changes of commits that leave the branch, for the undos that move it back. */
function keptChanges(action: UndoAction, n: number): string {
  const their = plural(n, "its", "their");
  if (action.kind === "pull" || (action.kind === "reset" && action.mode !== "soft" && action.mode !== "mixed")) {
    return `and throws ${their} changes away`;
  }
  if (action.kind === "reset" && action.mode === "mixed") return `and keeps ${their} changes unstaged`;
  return `and keeps ${their} changes staged`;
}

/** The warning an undo gets when it takes commits its branch's upstream already has off the branch. */
export function undoPushedWarning(n: number): string {
  return n === 1
    ? "this takes off a commit that's already on your remote. undoing past it will diverge your branch from the shared history."
    : `this takes off ${n} commits that are already on your remote. undoing past them will diverge your branch from the shared history.`;
}

/** The remote-tracking branch a push went to, as people name it (origin/main). */
function pushedToName(pushedTo: UndoPushedTo | undefined): string {
  if (pushedTo === undefined) return "its upstream";
  const ref = pushedTo.trackingRef;
  return ref.startsWith("refs/remotes/") ? ref.slice("refs/remotes/".length) : ref;
}

/**
 * The sentences the confirmation adds to `describeUndo`: the warning for commits already on the remote, what a
 * push's undo does with merges or with a revert already made, and, when the repository holds more than the action
 * left, what else it takes (the commits follow it as a list); null when it adds nothing.
 */
export function undoCheckText(action: UndoAction, check: UndoCheck): string | null {
  if (check.status === "blocked" || check.status === "stale") return check.reason;
  if (action.kind === "stash") {
    return check.recorded ? null : `this pops your newest stash, "${check.stashMessage}", whichever it is.`;
  }
  const lines: string[] = [];
  if (check.alreadyPushedCount > 0) lines.push(undoPushedWarning(check.alreadyPushedCount));
  if (action.kind === "push" && action.reverted !== undefined) {
    lines.push(
      `the revert ${action.reverted.slice(0, 7)} is already made on ${check.branch}: this only pushes it to ${pushedToName(action.pushedTo)}.`,
    );
  } else if (action.kind === "push" && check.merges > 0) {
    lines.push(revertMergesText(check.merges));
  }
  const changed = changedText(action, check);
  if (changed !== null) lines.push(changed);
  return lines.length === 0 ? null : lines.join(" ");
}

/** What else the undo takes when the repository holds more than the action left, or null. */
function changedText(action: UndoAction, check: UndoCheck): string | null {
  if (check.status !== "changed" || check.commitCount === 0) return null;
  const n = check.commitCount;
  const commits = `${n} commit${plural(n, "", "s")}`;
  const branch = check.branch === "" ? "HEAD" : check.branch;
  if (action.kind === "push") {
    return (
      `${commits} of yours ${plural(n, "stands", "stand")} on top and ${plural(n, "isn't", "aren't")} pushed yet. ` +
      `the revert goes on top of ${plural(n, "it", "them")} and isn't pushed, so nothing else is published. ` +
      "push when you're ready:"
    );
  }
  if (!check.recorded) return `this takes ${commits} off ${branch} ${keptChanges(action, n)}:`;
  return `${branch} has moved on since: this also takes ${n} later ${plural(n, "commit", "commits")} off it ${keptChanges(action, n)}:`;
}

/**
 * What an undo of a push that stopped half way leaves, added to its explanation: the revert commit it made stays on
 * the branch, not pushed; null for any other answer.
 */
export function keptRevertText(result: GitResult): string | null {
  const kept = result.data.revertKept;
  if (typeof kept !== "string" || kept === "") return null;
  const branch =
    typeof result.data.branch === "string" && result.data.branch !== "" ? result.data.branch : "your branch";
  return `the revert commit ${kept.slice(0, 7)} stays on ${branch} and isn't pushed. once the push can go through, undo again to push it.`;
}

/** The age of a moment as a short text: "just now", "5m ago", "2h ago", "3d ago". */
export function formatRelativeTime(timeMs: number, nowMs: number = Date.now()): string {
  // Each step rounds the previous step's rounded value, half going up.
  const s = Math.round((nowMs - timeMs) / 1000);
  if (s < 60) return "just now";
  const m = Math.round(s / 60);
  if (m < 60) return `${m}m ago`;
  const h = Math.round(m / 60);
  if (h < 24) return `${h}h ago`;
  return `${Math.round(h / 24)}d ago`;
}
