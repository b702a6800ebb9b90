// The vocabulary the page explains git actions in: for every action kind, what it does, one line per way it
// can end, the steps it took, and the sentences of the confirmations shown before a merge, a rebase, a revert
// and a reset. Around it, small pure functions turn one action's result into the record the explanation panel
// draws. They keep no state, read only the catalogue and their arguments, and never throw for any result.
import type { GitResult, GitResultData, MergeOutcome, ResetMode } from "../commands/records";

/** The actions the page explains, in catalogue order. */
export const ACTION_KINDS = [
  "pull",
  "push",
  "forcePush",
  "stash",
  "applyStash",
  "popStash",
  "dropStash",
  "commit",
  "switchBranch",
  "createBranch",
  "revert",
  "reset",
  "undo",
  "merge",
  "rebase",
] as const;

export type ActionKind = (typeof ACTION_KINDS)[number];

/**
 * The one action that runs (null while the page is idle): an action kind, or continuing or aborting a paused
 * operation, which have no explanation of their own; or the check of an undo entry before its confirmation,
 * which holds every other action back but changes nothing, so the panel never tells it as running.
 */
export type BusyAction = ActionKind | "conflictContinue" | "conflictAbort" | "undoCheck";

/** The four names the diagrams draw, each already carrying its default. */
export interface ExplanationLabels {
  remote: string;
  branch: string;
  from: string;
  target: string;
}

/** What the explanation panel shows for one action. */
export interface ExplanationRecord {
  kind: ActionKind;
  /** The git command line exactly as the engine shows it. */
  command: string;
  meaning: string;
  result: string;
  /** Empty when the action failed. */
  steps: string[];
  count: number;
  before: string | null;
  after: string | null;
  /** True exactly when the result's `success` is false: conflicts and rejected pushes included. */
  isError: boolean;
  labels: ExplanationLabels;
}

/**
 * The texts of one kind. Only `meaning` is always there; a kind lacks every other field its table does not
 * list, and the functions below test for presence, never for an empty text.
 */
export interface ExplanationTexts {
  meaning: string;
  result?: string;
  resultZero?: string;
  resultFastForward?: string;
  /** Result line of a success that went on from conflicts the user resolved (`{resolved}`: those files). */
  resultResolved?: string;
  steps?: readonly string[];
  stepsZero?: readonly string[];
  stepsFastForward?: readonly string[];
  stepsResolved?: readonly string[];
  /** In place of the first step when chosen files were taken (`{taken}`: those files). */
  stepTaken?: string;
  /** In place of the last step when files stay changed (`{left}`: those files). */
  stepLeft?: string;
  authError?: string;
  networkError?: string;
  nonFastForward?: string;
  nonFastForwardRewind?: string;
  conflictPaused?: string;
  soft?: string;
  mixed?: string;
  hard?: string;
  modeSoft?: string;
  modeMixed?: string;
  modeHard?: string;
  alreadyPushedWarning?: string;
  confirmDiscard?: string;
  confirmText?: string;
  fastForward?: string;
  clean?: string;
  wouldConflict?: string;
  plan?: string;
  progress?: string;
}

const NETWORK_ERROR = "couldn't reach {remote}. check your network or VPN connection.";

const CATALOGUE = {
  pull: {
    meaning: "downloads new commits from the remote and merges them into your branch.",
    result: "pulled {n} commit{s} from {remote}.",
    resultZero: "{remote} had nothing new. you're already up to date.",
    steps: ["reached out to {remote}", "found {n} new commit{s} you didn't have yet", "merged them into {branch}"],
    stepsZero: ["reached out to {remote}", "it has nothing you don't already have"],
    authError: "you're not logged in to pull from this remote.",
    networkError: NETWORK_ERROR,
  },
  push: {
    meaning: "uploads your commits so the remote matches your branch.",
    result: "pushed {n} commit{s} to {remote}.",
    resultZero: "nothing to push. {remote} already matches your branch.",
    steps: [
      "checked what {remote} already has",
      "sent it the {n} commit{s} it was missing",
      "{remote} now matches {branch}",
    ],
    stepsZero: ["checked {remote}", "it already matches your branch, nothing to send"],
    authError: "you're not logged in to push to this remote.",
    networkError: NETWORK_ERROR,
    nonFastForward: "someone else pushed to {remote} since you last pulled. pull those commits in, then push again.",
    nonFastForwardRewind:
      "{remote} still has commits you reset past. pulling would just bring them back, so force-push instead to make {remote} match your branch.",
  },
  forcePush: {
    meaning: "overwrites {remote} so it exactly matches your branch, even if that removes commits that were there.",
    result: "force-pushed. {remote} now matches your branch.",
    steps: [
      "checked {remote} hadn't moved for any other reason since quarvel last looked",
      "overwrote {remote} to match your branch exactly",
    ],
    authError: "you're not logged in to push to this remote.",
    networkError: NETWORK_ERROR,
  },
  stash: {
    meaning: "sets uncommitted changes aside so your working directory is clean.",
    result: "saved {n} changed file{s}. bring them back with stash pop.",
    resultZero: "nothing to save, no changed files.",
    steps: [
      "took every tracked change out of your working directory",
      "saved {n} file{s} as a stash entry",
      "your working directory is clean now",
    ],
    stepsZero: ["checked your working directory", "nothing tracked was changed, so there was nothing to set aside"],
    stepTaken: "took the changes to {taken} out of your working directory",
    stepLeft: "left the changes to {left} in your working directory",
  },
  applyStash: {
    meaning: 'brings "{target}" back into your working directory, keeping the stash entry.',
    result: 'applied "{target}". it\'s still in your stash list too.',
    steps: [
      "took the stashed changes",
      "reapplied them to your working directory",
      "kept the stash entry in case you need it again",
    ],
  },
  popStash: {
    meaning: 'brings "{target}" back into your working directory and removes the stash entry.',
    result: 'popped "{target}". it\'s back in your working directory.',
    steps: [
      "took the stashed changes",
      "reapplied them to your working directory",
      "removed the stash entry since it's been restored",
    ],
  },
  dropStash: {
    meaning: 'deletes "{target}" for good, the changes it held are gone.',
    result: 'dropped "{target}" for good.',
    steps: ["found the stash entry", "deleted it", "the changes it held can't be brought back"],
  },
  commit: {
    meaning: "saves your staged changes as a new point in your branch's history.",
    result: "committed {n} file{s} to {branch}.",
    steps: [
      "packaged the {n} file{s} you staged",
      "created a new commit on {branch}",
      "{branch}'s tip moved forward to it",
    ],
  },
  switchBranch: {
    meaning: "points your working directory at a different branch.",
    result: "now on {branch}.",
    steps: [
      "checked your working directory was safe to switch",
      "moved HEAD to {branch}",
      "your files now match {branch}'s last commit",
    ],
  },
  createBranch: {
    meaning: "creates a new branch starting from {from}, and switches to it.",
    result: "now on {branch}.",
    steps: [
      "created a new branch pointer at {from}",
      "switched your working directory to it",
      "{branch} points at the same commit as {from} for now, they'll diverge once you commit",
    ],
  },
  revert: {
    meaning: "undoes commits by adding a new commit that reverses them. nothing is deleted from history.",
    result: "reverted {n} commit{s} back to {target}.",
    steps: [
      "found the {n} commit{s} after {target}",
      "created new commit{s} that undo exactly their changes",
      "nothing was deleted, {target} and everything after it still exist in history",
    ],
    conflictPaused:
      "git paused the revert here. {files} conflict. resolve them in your editor or terminal, then come back and continue.",
    confirmText:
      "this adds new commit{s} that undo the {n} commit{s} after {target}. none of them are deleted, and this is safe even if they've been pushed. continue?",
  },
  // A successful reset is told by its mode's line and lists no steps.
  reset: {
    meaning: "moves {branch} back to {target}. what happens to the commits' changes depends on the mode you pick.",
    soft: "moved {branch} back to {target}. your changes from the {n} commit{s} stay staged, ready to commit again.",
    mixed: "moved {branch} back to {target}. your changes from the {n} commit{s} stay, but unstaged.",
    hard: "moved {branch} back to {target} and discarded the {n} commit{s} and their changes.",
    modeSoft: "keeps the changes from the commits you're moving past, staged and ready to commit again.",
    modeMixed: "keeps the changes from the commits you're moving past, but unstaged, like you never committed them.",
    modeHard: "throws away the changes from the commits you're moving past. this can't be undone through the app.",
    alreadyPushedWarning:
      "some of these commits are already on your remote. resetting past them will diverge your branch from the shared history. continue?",
    confirmDiscard: "this will permanently discard {n} commit{s} and their changes. continue?",
  },
  undo: {
    meaning: "reverses your last action so things are back to how they were.",
    result: "undone.",
    steps: ["found exactly what your last action changed", "reversed it", "nothing else was touched"],
  },
  merge: {
    meaning: "combines {target}'s history into {branch}.",
    result: "merged {target} into {branch}: {n} commit{s}, no conflicts.",
    resultZero: "{target} was already merged into {branch}, nothing to do.",
    resultFastForward: "fast-forwarded {branch} to include {target}'s {n} commit{s}.",
    steps: [
      "checked how {branch} and {target} relate",
      "combined {target}'s {n} commit{s} into {branch}",
      "{branch} now has a new merge commit joining both histories",
    ],
    stepsFastForward: [
      "checked how {branch} and {target} relate",
      "{branch} had no commits of its own since diverging, so it just moved forward",
      "no new merge commit was needed",
    ],
    resultResolved: "merged {target} into {branch}: {n} commit{s}, with the conflicts in {resolved} resolved.",
    stepsResolved: [
      "checked how {branch} and {target} relate",
      "combined {target}'s {n} commit{s} into {branch}",
      "stopped on conflicts in {resolved}, which you resolved",
      "{branch} now has a new merge commit joining both histories",
    ],
    conflictPaused:
      "git paused the merge here. {files} conflict. resolve them in your editor or terminal, then come back and continue.",
    fastForward: "this will fast-forward {branch} to include {target}'s {n} commit{s}.",
    clean: "this will merge {target} into {branch}, {n} commit{s}, no conflicts.",
    wouldConflict: "this will merge {target} into {branch}, but {files} conflict. you'll need to resolve them.",
  },
  rebase: {
    meaning: "replays {branch}'s commits one at a time on top of {target}, giving each one a new commit hash.",
    result: "replayed {n} commit{s} from {branch} onto {target}.",
    steps: [
      "found the {n} commit{s} unique to {branch}",
      "replayed each one on top of {target}, one at a time",
      "{branch} now points at the last replayed commit",
    ],
    conflictPaused:
      "git paused the rebase on commit {current} of {total}. {files} conflict. resolve them in your editor or terminal, then come back and continue.",
    alreadyPushedWarning:
      "some of these commits are already on your remote. rebasing rewrites their history, which can cause real problems for anyone who's already pulled them. continue?",
    plan: "this will replay {n} commit{s} from {branch} onto {target}, one at a time, giving them new commit hashes.",
    progress: "resolving commit {current} of {total}...",
  },
} as const satisfies Record<ActionKind, ExplanationTexts>;

/** Every kind's texts, fixed when the page is built. */
export const explanationCatalogue: Readonly<Record<ActionKind, Readonly<ExplanationTexts>>> = CATALOGUE;

/** The data key that holds each kind's count; the kinds not listed always count 0. */
export const countKeyByKind: Readonly<Partial<Record<ActionKind, keyof GitResultData>>> = {
  pull: "commits",
  push: "commits",
  stash: "files",
  commit: "files",
  revert: "commits",
  merge: "commits",
  rebase: "commits",
  reset: "commits",
};

const LABEL_DEFAULTS: Readonly<ExplanationLabels> = {
  remote: "the remote",
  branch: "the current branch",
  from: "its starting point",
  target: "the chosen commit",
};

const LABEL_NAMES = ["remote", "branch", "from", "target"] as const;

const DEFAULT_AUTH_ERROR = "you're not logged in to reach this remote.";
const DEFAULT_NETWORK_ERROR = NETWORK_ERROR;
const DEFAULT_CONFLICT = "git paused here. resolve the conflicting files, then continue.";
const DEFAULT_REWIND = "{remote} still has commits you reset past. force-push to make {remote} match your branch.";
const DEFAULT_NON_FAST_FORWARD = "{remote} has commits you don't have yet. pull them in first, then push again.";
const DEFAULT_FAILURE = "that command didn't succeed.";
const DEFAULT_SUCCESS = "done.";
const UNKNOWN_CONFLICT_FILES = "some files";

// Without a known position, a paused rebase is told the way the other paused operations are.
const REBASE_CONFLICT_AT_UNKNOWN_POSITION =
  "git paused the rebase here. {files} conflict. resolve them in your editor or terminal, then come back and continue.";

const HARD_RESET_UNCOMMITTED = " this also throws away the uncommitted changes you have right now.";

/** Where a rebase stands: commit `current` of `total`, as the rebase status reads it. */
export interface RebasePosition {
  current: number;
  total: number;
}

/** A data value written as text; null and undefined count as missing. */
function textOf(value: unknown): string | null {
  if (value === undefined || value === null) return null;
  return typeof value === "string" ? value : String(value);
}

/** A count read as a number: a missing, null or unreadable value counts 0. */
function numberOf(value: unknown): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : 0;
  if (typeof value === "string" && value.trim() !== "") {
    const parsed = Number(value);
    return Number.isFinite(parsed) ? parsed : 0;
  }
  return 0;
}

function plural(n: number): string {
  return n === 1 ? "" : "s";
}

/**
 * Replaces every `{name}` whose name the map holds, in one pass over the text: a value that itself reads like a
 * placeholder (a branch called "{remote}", a path with "$&") is written as it stands, never filled again.
 */
function substitute(text: string, values: Readonly<Record<string, string>>): string {
  return text.replace(/\{([A-Za-z]+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? (values[name] as string) : whole,
  );
}

/**
 * Fills `{n}`, `{s}` and the four names from the data (each name with its default when missing or null);
 * `{files}`, `{current}` and `{total}` stay as they are.
 */
export function fillExplanationText(text: string, n: number, data: GitResultData): string {
  return substitute(text, { n: String(n), s: plural(n), ...explanationLabels(data) });
}

/** Fills each given name in braces with its value written as text; there are no defaults. */
export function fillPlaceholders(text: string, values: Readonly<Record<string, string | number>>): string {
  const asText: Record<string, string> = {};
  for (const [name, value] of Object.entries(values)) asText[name] = String(value);
  return substitute(text, asText);
}

export function explanationLabels(data: GitResultData): ExplanationLabels {
  const labels = { ...LABEL_DEFAULTS };
  for (const name of LABEL_NAMES) labels[name] = textOf(data[name]) ?? LABEL_DEFAULTS[name];
  return labels;
}

/** The conflicted paths joined with ", ", or "some files" when the data holds no list of them. */
export function conflictFileList(data: GitResultData): string {
  const files = data.files;
  return Array.isArray(files) ? files.map((file) => String(file)).join(", ") : UNKNOWN_CONFLICT_FILES;
}

export function actionCount(kind: ActionKind, result: GitResult): number {
  const key = countKeyByKind[kind];
  return key === undefined ? 0 : numberOf(result.data[key]);
}

function conflictLine(kind: ActionKind, data: GitResultData, position: RebasePosition | undefined): string {
  let line = explanationCatalogue[kind].conflictPaused ?? DEFAULT_CONFLICT;
  if (kind === "rebase") {
    line =
      position !== undefined && position.total > 0
        ? fillPlaceholders(line, { current: position.current, total: position.total })
        : REBASE_CONFLICT_AT_UNKNOWN_POSITION;
  }
  // The names are filled first, so a path that reads like a placeholder is never filled itself.
  return substitute(fillExplanationText(line, 0, data), { files: conflictFileList(data) });
}

/** The files a continued operation had stopped on and the user resolved, joined with ", "; null when none. */
function resolvedFileList(data: GitResultData): string | null {
  const files = data.resolved;
  return Array.isArray(files) && files.length > 0 ? files.map((file) => String(file)).join(", ") : null;
}

/** A resolved-conflicts text filled: the names first, then the files, so a path is never filled itself. */
function fillResolved(text: string, n: number, data: GitResultData, files: string): string {
  return substitute(fillExplanationText(text, n, data), { resolved: files });
}

const NAMED_FILES = 3;

/** Paths for a sentence: the first few joined with ", ", then how many more; null for no list or an empty one. */
function namedFiles(value: unknown): string | null {
  if (!Array.isArray(value) || value.length === 0) return null;
  const names = value.slice(0, NAMED_FILES).map((file) => String(file));
  const more = value.length - names.length;
  return more > 0 ? `${names.join(", ")} and ${more} more file${plural(more)}` : names.join(", ");
}

/** A success's steps told with what it took and what it left, for the kinds whose steps can say so. */
function withFilesNamed(kind: ActionKind, steps: string[], n: number, data: GitResultData): string[] {
  const texts = explanationCatalogue[kind];
  if (n === 0 || steps.length === 0) return steps;
  const told = [...steps];
  const taken = namedFiles(data.taken);
  if (taken !== null && texts.stepTaken !== undefined) {
    told[0] = substitute(fillExplanationText(texts.stepTaken, n, data), { taken });
  }
  const left = namedFiles(data.stillChanged);
  if (left !== null && texts.stepLeft !== undefined) {
    told[told.length - 1] = substitute(fillExplanationText(texts.stepLeft, n, data), { left });
  }
  return told;
}

function switchCarryOver(data: GitResultData): string {
  const carried = numberOf(data.carriedOverUncommitted);
  if (carried <= 0) return "";
  const left = textOf(data.before) ?? "the branch you were on";
  return ` heads up: ${carried} uncommitted file${plural(carried)} weren't specific to ${left}, so they came along with you.`;
}

/**
 * The result line: the first outcome that applies decides. `rebasePosition` places a rebase that stopped on
 * conflicts; without it the line names no position.
 */
export function resultSentence(kind: ActionKind, result: GitResult, rebasePosition?: RebasePosition): string {
  const texts = explanationCatalogue[kind];
  const data = result.data;
  if (result.authError) return fillExplanationText(texts.authError ?? DEFAULT_AUTH_ERROR, 0, data);
  if (result.networkError) return fillExplanationText(texts.networkError ?? DEFAULT_NETWORK_ERROR, 0, data);
  if (result.conflict) return conflictLine(kind, data, rebasePosition);
  if (result.nonFastForward) {
    const line =
      data.rewound === true
        ? (texts.nonFastForwardRewind ?? DEFAULT_REWIND)
        : (texts.nonFastForward ?? DEFAULT_NON_FAST_FORWARD);
    return fillExplanationText(line, 0, data);
  }
  if (!result.success) {
    const stderr = result.rawStderr?.trim() ?? "";
    return stderr === "" ? DEFAULT_FAILURE : stderr;
  }
  const n = actionCount(kind, result);
  if (kind === "reset" && (data.mode === "soft" || data.mode === "mixed" || data.mode === "hard")) {
    const modeLine = texts[data.mode];
    if (modeLine !== undefined) return fillExplanationText(modeLine, n, data);
  }
  if (data.fastForward === true && texts.resultFastForward !== undefined) {
    return fillExplanationText(texts.resultFastForward, n, data);
  }
  const resolved = resolvedFileList(data);
  if (resolved !== null && texts.resultResolved !== undefined) {
    return fillResolved(texts.resultResolved, n, data, resolved);
  }
  const line = (n === 0 ? texts.resultZero : undefined) ?? texts.result ?? DEFAULT_SUCCESS;
  const filled = fillExplanationText(line, n, data);
  return kind === "switchBranch" ? filled + switchCarryOver(data) : filled;
}

export function resultSteps(kind: ActionKind, result: GitResult): string[] {
  if (!result.success) return [];
  const texts = explanationCatalogue[kind];
  const n = actionCount(kind, result);
  const resolved = resolvedFileList(result.data);
  if (resolved !== null && result.data.fastForward !== true && texts.stepsResolved !== undefined) {
    return texts.stepsResolved.map((step) => fillResolved(step, n, result.data, resolved));
  }
  const steps =
    (n === 0 ? texts.stepsZero : undefined) ??
    (result.data.fastForward === true ? texts.stepsFastForward : undefined) ??
    texts.steps ??
    [];
  return withFilesNamed(
    kind,
    steps.map((step) => fillExplanationText(step, n, result.data)),
    n,
    result.data,
  );
}

/**
 * The explanation of one action's result. Callers read its `isError` to tell success from failure: only a
 * success is offered to the undo history or makes the new HEAD pulse.
 */
export function buildExplanation(
  kind: ActionKind,
  result: GitResult,
  rebasePosition?: RebasePosition,
): ExplanationRecord {
  const data = result.data;
  const count = actionCount(kind, result);
  return {
    kind,
    command: result.command,
    meaning: fillExplanationText(explanationCatalogue[kind].meaning, count, data),
    result: resultSentence(kind, result, rebasePosition),
    steps: resultSteps(kind, result),
    count,
    before: typeof data.before === "string" ? data.before : null,
    after: typeof data.after === "string" ? data.after : null,
    isError: !result.success,
    labels: explanationLabels(data),
  };
}

// ---- Confirmation sentences ---------------------------------------------------------------------------------

/** The revert confirmation: `n` commits after `target` (a short hash) get undone by new commits. */
export function revertConfirmText(n: number, target: string): string {
  return fillExplanationText(CATALOGUE.revert.confirmText, n, { target });
}

/**
 * What a revert does with the merges among the commits it reverts: each goes back against its first parent, the
 * line the user was on, which takes back everything the merge brought in.
 */
export function revertMergesText(merges: number): string {
  return merges === 1
    ? "one of them is a merge: it's reverted against its first parent, the line you were on, which takes back everything it brought in."
    : `${merges} of them are merges: each is reverted against its first parent, the line you were on, which takes back everything it brought in.`;
}

export function mergePreviewText(
  outcome: MergeOutcome | string,
  n: number,
  branch: string,
  target: string,
  files: readonly string[],
): string {
  const merge = CATALOGUE.merge;
  if (outcome === "fastForward" || outcome === "clean") {
    const line = outcome === "fastForward" ? merge.fastForward : merge.clean;
    return fillPlaceholders(line, { branch, target, n, s: plural(n) });
  }
  return fillPlaceholders(merge.wouldConflict, { branch, target, files: files.join(", ") });
}

export function rebasePushedWarning(): string {
  return CATALOGUE.rebase.alreadyPushedWarning;
}

export function rebasePlanText(n: number, branch: string, target: string): string {
  return fillPlaceholders(CATALOGUE.rebase.plan, { n, s: plural(n), branch, target });
}

export function rebaseProgressText(current: number, total: number): string {
  return fillPlaceholders(CATALOGUE.rebase.progress, { current, total });
}

/** What a reset mode does to the changes; any mode but "soft" and "mixed" reads as hard. */
export function resetModeText(mode: ResetMode | string): string {
  const reset = CATALOGUE.reset;
  if (mode === "soft") return reset.modeSoft;
  if (mode === "mixed") return reset.modeMixed;
  return reset.modeHard;
}

export function resetPushedWarning(): string {
  return CATALOGUE.reset.alreadyPushedWarning;
}

export function hardResetConfirmText(n: number, hasUncommittedChanges: boolean): string {
  const line = fillPlaceholders(CATALOGUE.reset.confirmDiscard, { n, s: plural(n) });
  return hasUncommittedChanges ? line + HARD_RESET_UNCOMMITTED : line;
}
