// What the hunk view knows and does: the file's hunks as last read, the checked lines of each, the line and
// whole-file actions, and the discard that waits for its confirmation. The view draws what this gives it.
import { useCallback, useEffect, useRef, useState } from "react";
import { rejectionText } from "../../bridge/invoke";
import { backendApi } from "../../commands/backendApi";
import type { FileHunks } from "../../commands/records";
import { runDirectly, type RunRepoChange } from "../shared/repoChange";
import { HunkLines } from "./diffLines";

export type LineAction = "stage" | "unstage" | "discard";

/** A hunk's discard waits for its confirmation with the text it was asked for, so a changed hunk drops it. */
export type PendingDiscard = { kind: "file" } | { kind: "hunk"; index: number; text: string };

/** Selected line numbers per hunk index; a hunk without an entry has nothing selected. */
export type Selections = ReadonlyMap<number, ReadonlySet<number>>;

export interface ParsedHunk {
  text: string;
  lines: HunkLines;
  /** The numbers of its added and removed lines; never changed, so a selection of all of them can be this set. */
  selectable: ReadonlySet<number>;
}

export interface HunkStagingOptions {
  repoPath: string;
  filePath: string;
  /**
   * Closes the view: its back button, and a whole-file action that succeeded (after `onChanged`), or a discard of
   * lines that took the file away.
   */
  onBack: () => void;
  /** Called after an action succeeded: the index or the working tree changed. */
  onChanged: () => void;
  /** Any value; a new one means the repository may have changed, and the file's hunks are read again. */
  reloadKey?: unknown;
  /** What runs the line and whole-file commands; by default the call and what follows it, one after the other. */
  run?: RunRepoChange;
}

export interface HunkStagingState {
  /** The last answer of `fileHunks`, or null while the file is loading. */
  fileHunks: FileHunks | null;
  /** Its hunks, parsed; a hunk whose text did not change from one answer to the next is the same object. */
  hunks: ParsedHunk[];
  selections: Selections;
  /** The hunk whose line action runs. */
  runningHunk: number | null;
  /** The whole-file action that runs. */
  runningFile: LineAction | null;
  /** The text of the last failure, until the next action starts. */
  error: string | null;
  pendingDiscard: PendingDiscard | null;
  /** Whether the discard the confirmation stands for runs. */
  discardRunning: boolean;
  /** Whether the discard waiting for its confirmation takes every line of a file git doesn't hold, and so the file. */
  discardRemovesFile: boolean;
  toggleLine: (hunk: number, line: number) => void;
  /** Checks every changed line of the hunk, or none when all of them are checked. */
  toggleAll: (hunk: number) => void;
  /** Stages or unstages the hunk's checked lines. */
  applyLines: (hunk: number, action: "stage" | "unstage") => void;
  /** Asks to discard the hunk's checked lines (when there are any); `confirmDiscard` runs it. */
  askDiscardLines: (hunk: number) => void;
  applyFile: (action: "stage" | "unstage") => void;
  /** Asks to discard the whole file; `confirmDiscard` runs it. */
  askDiscardFile: () => void;
  /** Closes the confirmation, then runs the discard it stood for. */
  confirmDiscard: () => void;
  cancelDiscard: () => void;
}

/** An answer of `fileHunks` with its hunks parsed, once. */
interface LoadedHunks {
  answer: FileHunks;
  parsed: ParsedHunk[];
}

const NO_HUNKS: ParsedHunk[] = [];

/** Whether two answers show exactly the same hunks. */
function sameAnswer(a: FileHunks, b: FileHunks): boolean {
  return (
    a.staged === b.staged &&
    a.wholeFileOnly === b.wholeFileOnly &&
    a.wholeFileReason === b.wholeFileReason &&
    a.newFile === b.newFile &&
    a.hunks.length === b.hunks.length &&
    a.hunks.every((text, index) => text === b.hunks[index])
  );
}

/**
 * Whether discarding the checked lines of hunk `index` takes the file itself away: they are every line of the only
 * hunk of a diff that creates the file, and git deletes a file left with none of them. An empty tracked file given
 * lines has a hunk that starts from nothing too, and stays, empty.
 */
export function linesDiscardRemovesFile(
  answer: FileHunks | null,
  hunks: readonly ParsedHunk[],
  selections: Selections,
  index: number,
): boolean {
  const hunk = hunks[index];
  if (answer === null || answer.staged || hunks.length !== 1 || hunk === undefined) return false;
  const checked = selections.get(index);
  return answer.newFile && checked !== undefined && checked.size === hunk.selectable.size;
}

/** How a load treats what is on screen: a fresh one checks every line again; a kept one leaves unchanged hunks be. */
type LoadMode = "fresh" | "keep";

/** The command client's call for each line action and each whole-file action. */
const LINE_CALLS = { stage: "stageHunkLines", unstage: "unstageHunkLines", discard: "discardHunkLines" } as const;
const FILE_CALLS = { stage: "stageFile", unstage: "unstageFile", discard: "discardFile" } as const;

/**
 * One changed file, for the hunk view.
 *
 * Reads: `fileHunks` when the file opens (again for a new `repoPath` or `filePath`), after each line action, for a
 * new `reloadKey`, whenever the window gets the focus, and after a refused line action. A read that finds the
 * hunks unchanged changes nothing; a hunk whose text is unchanged keeps its checked lines on every read but the one
 * after the view's own action.
 *
 * Runs through `run`: `stageHunkLines`, `unstageHunkLines` and `discardHunkLines` with the checked numbers and the
 * text of the hunk they were picked from (the native side applies nothing when the file's hunk is another by
 * then), then reads the file and calls `onChanged` (a discard of every line of a file new to the index, which
 * deletes it, calls `onChanged` and `onBack` instead); `stageFile`, `unstageFile` and `discardFile`, then `onChanged`
 * and `onBack`. One action at a time: a second start while one runs does nothing. A rejection becomes `error`.
 *
 * Drops: every answer asked for an earlier file or repository, and every action's follow-up once the view shows
 * another; a discard waiting for its confirmation when a read finds its hunk gone.
 */
export function useHunkStaging({
  repoPath,
  filePath,
  onBack,
  onChanged,
  reloadKey,
  run = runDirectly,
}: HunkStagingOptions): HunkStagingState {
  const [loaded, setLoaded] = useState<LoadedHunks | null>(null);
  const [selections, setSelections] = useState<Selections>(new Map());
  const [runningHunk, setRunningHunk] = useState<number | null>(null);
  const [runningFile, setRunningFile] = useState<LineAction | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [pendingDiscard, setPendingDiscard] = useState<PendingDiscard | null>(null);

  // Each file shown is one generation; answers for an earlier file are dropped.
  const generation = useRef(0);
  // Two presses before a re-render must not start two actions.
  const actionRunning = useRef(false);

  // What is on screen, for a load that compares its answer with it.
  const shown = useRef<LoadedHunks | null>(null);

  const parsed = loaded?.parsed ?? NO_HUNKS;

  const load = useCallback(
    async (mode: LoadMode = "fresh") => {
      const asked = generation.current;
      try {
        const answer = await backendApi.fileHunks(repoPath, filePath);
        if (asked !== generation.current) return;
        const before = mode === "keep" ? shown.current : null;
        if (before !== null && sameAnswer(before.answer, answer)) return;
        // A hunk whose text did not change is the same hunk: it keeps its parse and, on a kept load, its selection.
        const beforeIndex = new Map(before?.parsed.map((hunk, index) => [hunk.text, index]) ?? []);
        const hunks = answer.hunks.map((text): ParsedHunk => {
          const same = beforeIndex.get(text);
          if (same !== undefined) return before!.parsed[same]!;
          const lines = new HunkLines(text);
          return { text, lines, selectable: lines.selectable() };
        });
        const next = { answer, parsed: hunks };
        shown.current = next;
        setLoaded(next);
        setSelections(
          (previous) =>
            new Map(
              hunks.map((hunk, index) => {
                const same = beforeIndex.get(hunk.text);
                return [index, same !== undefined ? (previous.get(same) ?? new Set<number>()) : hunk.selectable];
              }),
            ),
        );
        if (before !== null) {
          // A discard waiting for its confirmation was asked for lines that may be gone: it follows its hunk, or ends.
          setPendingDiscard((pending) => {
            if (pending?.kind !== "hunk") return pending;
            const index = answer.hunks.indexOf(pending.text);
            return index < 0 ? null : { ...pending, index };
          });
        }
      } catch (reason) {
        if (asked === generation.current) setError(rejectionText(reason));
      }
    },
    [repoPath, filePath],
  );

  useEffect(() => {
    generation.current++;
    actionRunning.current = false;
    shown.current = null;
    setLoaded(null);
    setSelections(new Map());
    setError(null);
    setRunningHunk(null);
    setRunningFile(null);
    setPendingDiscard(null);
    void load();
    return () => {
      // A counter, not a rendered node: bumping its latest value is what makes late answers stale.
      // eslint-disable-next-line react-hooks/exhaustive-deps
      generation.current++;
    };
  }, [load]);

  // The repository changed, or the user comes back from another program (where files are edited): read again.
  const reloadShown = useCallback(() => {
    if (!actionRunning.current && shown.current !== null) void load("keep");
  }, [load]);
  const firstKey = useRef(true);
  useEffect(() => {
    if (firstKey.current) {
      firstKey.current = false;
      return;
    }
    reloadShown();
    // Only a new key reads again, not a new callback.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [reloadKey]);
  useEffect(() => {
    window.addEventListener("focus", reloadShown);
    return () => window.removeEventListener("focus", reloadShown);
  }, [reloadShown]);

  const runLineAction = async (index: number, action: LineAction, text: string) => {
    const lines = [...(selections.get(index) ?? [])];
    if (lines.length === 0 || actionRunning.current) return;
    // Such a discard leaves no file to read again: the view closes, as after a whole-file action.
    const fileGoes = action === "discard" && linesDiscardRemovesFile(loaded?.answer ?? null, parsed, selections, index);
    const asked = generation.current;
    actionRunning.current = true;
    setRunningHunk(index);
    setError(null);
    try {
      await run(
        () => backendApi[LINE_CALLS[action]](repoPath, filePath, index, lines, text),
        async () => {
          if (asked !== generation.current) return;
          if (fileGoes) {
            onChanged();
            onBack();
            return;
          }
          await load();
          onChanged();
        },
      );
    } catch (reason) {
      if (asked !== generation.current) return;
      setError(rejectionText(reason));
      // Refused, perhaps because the file is not what was shown any more: show it as it is now.
      await load("keep");
    } finally {
      if (asked === generation.current) {
        actionRunning.current = false;
        setRunningHunk(null);
      }
    }
  };

  const runFileAction = async (action: LineAction) => {
    if (actionRunning.current) return;
    const asked = generation.current;
    actionRunning.current = true;
    setRunningFile(action);
    setError(null);
    try {
      await run(
        () => backendApi[FILE_CALLS[action]](repoPath, filePath),
        () => {
          if (asked !== generation.current) return;
          onChanged();
          onBack();
        },
      );
    } catch (reason) {
      if (asked === generation.current) setError(rejectionText(reason));
    } finally {
      if (asked === generation.current) {
        actionRunning.current = false;
        setRunningFile(null);
      }
    }
  };

  const toggleLine = (index: number, line: number) => {
    setSelections((previous) => {
      const next = new Set(previous.get(index) ?? []);
      if (next.has(line)) next.delete(line);
      else next.add(line);
      return new Map(previous).set(index, next);
    });
  };

  const toggleAll = (index: number) => {
    const hunk = parsed[index];
    if (!hunk) return;
    // One new set for the hunk; only the rows in reach are drawn again, so this is one short frame however
    // many lines the hunk has.
    setSelections((previous) => {
      const allSelected = (previous.get(index)?.size ?? 0) === hunk.selectable.size;
      return new Map(previous).set(index, allSelected ? new Set() : hunk.selectable);
    });
  };

  const applyLines = (index: number, action: "stage" | "unstage") => {
    const text = parsed[index]?.text;
    if (text !== undefined) void runLineAction(index, action, text);
  };

  const askDiscardLines = (index: number) => {
    const text = parsed[index]?.text;
    if (text !== undefined && (selections.get(index)?.size ?? 0) > 0) setPendingDiscard({ kind: "hunk", index, text });
  };

  const confirmDiscard = () => {
    const pending = pendingDiscard;
    setPendingDiscard(null);
    if (pending === null) return;
    if (pending.kind === "file") void runFileAction("discard");
    else void runLineAction(pending.index, "discard", pending.text);
  };

  const discardRunning =
    pendingDiscard?.kind === "file"
      ? runningFile === "discard"
      : pendingDiscard !== null && runningHunk === pendingDiscard.index;

  const discardRemovesFile =
    pendingDiscard?.kind === "hunk" &&
    linesDiscardRemovesFile(loaded?.answer ?? null, parsed, selections, pendingDiscard.index);

  return {
    fileHunks: loaded?.answer ?? null,
    hunks: parsed,
    selections,
    runningHunk,
    runningFile,
    error,
    pendingDiscard,
    discardRunning,
    discardRemovesFile,
    toggleLine,
    toggleAll,
    applyLines,
    askDiscardLines,
    applyFile: (action) => void runFileAction(action),
    askDiscardFile: () => setPendingDiscard({ kind: "file" }),
    confirmDiscard,
    cancelDiscard: () => setPendingDiscard(null),
  };
}
