// What the console bar knows and does: the typed text, the answered runs of the open repository, the recall of
// earlier command lines, and whether and how tall the output pane shows. The bar draws what this gives it.
import { useEffect, useRef, useState } from "react";
import { backendApi } from "../../commands/backendApi";
import type { RawCommandOutput } from "../../commands/records";
import { runDirectly, type RunRepoChange } from "../shared/repoChange";

/** Answered runs kept, oldest dropped first. */
export const CONSOLE_HISTORY_LIMIT = 50;
/** Output pane heights, in pixels. */
export const CONSOLE_MIN_HEIGHT = 60;
export const CONSOLE_MAX_HEIGHT = 600;
export const CONSOLE_DEFAULT_HEIGHT = 220;

/** One answered run, as the command answered it, with an identifier of its own. */
export interface ConsoleEntry extends RawCommandOutput {
  id: string;
}

export interface GitConsoleOptions {
  repoPath: string;
  /** Called after every answered run: the command may have changed the repository. */
  onRan: () => void;
  /** What runs the typed command; by default the call and what follows it, one after the other. */
  run?: RunRepoChange;
}

export interface GitConsoleState {
  /** The field's text. */
  input: string;
  /** The answered runs, oldest first, at most `CONSOLE_HISTORY_LIMIT`. */
  entries: ConsoleEntry[];
  /** Whether the output pane shows: it was asked for, and there is a run to show. */
  paneShown: boolean;
  /** A run is under way; the field takes no text meanwhile. */
  running: boolean;
  /** The output pane's height, in pixels. */
  height: number;
  /** The pane's grip is being dragged. */
  dragging: boolean;
  /** The user typed: the field's new text. The next recall starts again from the newest run. */
  type: (text: string) => void;
  /**
   * Runs the trimmed text, unless it is blank or a run is under way. Answers whether a run ended for the
   * repository still shown (answered or refused), so the caller may give the field back its focus.
   */
  submit: () => Promise<boolean>;
  /** Puts the previous command line in the field (the newest first, stopping at the oldest); false with no runs. */
  recallOlder: () => boolean;
  /** Puts the next newer command line in the field, or empties it past the newest; false while nothing is recalled. */
  recallNewer: () => boolean;
  showOutput: () => void;
  hideOutput: () => void;
  toggleOutput: () => void;
  /** Starts resizing the pane from a press at `clientY`; every pointer move then sets its height, a release ends it. */
  startDrag: (clientY: number) => void;
}

const newEntryId = () => `${Date.now()}-${Math.random()}`;

/** The typed part of a shown command line: what followed "git ". */
const typedPart = (command: string) => (command.startsWith("git ") ? command.slice(4) : command);

const clampHeight = (height: number) => Math.min(CONSOLE_MAX_HEIGHT, Math.max(CONSOLE_MIN_HEIGHT, height));

/**
 * The raw console of the open repository.
 *
 * Runs through `run`: `runRawCommand` with the trimmed text, one run at a time; its answer joins the runs, the
 * field empties and `onRan` is called. A refused call (git never ran) lists nothing, keeps what was typed and
 * calls nothing.
 *
 * Drops: a new `repoPath` forgets the runs, the text, the recall and the shown pane (the height stays), and an
 * answer asked for an earlier repository, or coming after the console is gone, is dropped whole: no entry, no
 * `onRan`.
 */
export function useGitConsole({ repoPath, onRan, run = runDirectly }: GitConsoleOptions): GitConsoleState {
  const [input, setInput] = useState("");
  const [entries, setEntries] = useState<ConsoleEntry[]>([]);
  const [outputShown, setOutputShown] = useState(false);
  const [running, setRunning] = useState(false);
  const [recall, setRecall] = useState<number | null>(null);
  const [height, setHeight] = useState(CONSOLE_DEFAULT_HEIGHT);
  const [drag, setDrag] = useState<{ startY: number; startHeight: number } | null>(null);

  // Answers belong to the repository they were asked for: a new repository (or leaving the window) starts a
  // new generation, and an answer of an older one is dropped.
  const generation = useRef(0);
  const runningRef = useRef(false);

  const [shownRepo, setShownRepo] = useState(repoPath);
  if (shownRepo !== repoPath) {
    setShownRepo(repoPath);
    setEntries([]);
    setInput("");
    setOutputShown(false);
    setRecall(null);
    setRunning(false);
  }
  useEffect(() => {
    generation.current++;
    runningRef.current = false;
  }, [repoPath]);
  useEffect(
    () => () => {
      generation.current++;
    },
    [],
  );

  useEffect(() => {
    if (drag === null) return;
    const onMove = (event: MouseEvent) => setHeight(clampHeight(drag.startHeight + (drag.startY - event.clientY)));
    const onUp = () => setDrag(null);
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    return () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
    };
  }, [drag]);

  const submit = async (): Promise<boolean> => {
    const text = input.trim();
    if (text === "" || runningRef.current) return false;
    const asked = generation.current;
    runningRef.current = true;
    setRunning(true);
    setOutputShown(true);
    try {
      await run(
        () => backendApi.runRawCommand(repoPath, text),
        (answer) => {
          if (asked !== generation.current) return;
          setEntries((previous) => [...previous, { ...answer, id: newEntryId() }].slice(-CONSOLE_HISTORY_LIMIT));
          setInput("");
          setRecall(null);
          onRan();
        },
      );
    } catch {
      // The run never reached git: nothing to list, and what was typed stays for another try.
    }
    if (asked !== generation.current) return false;
    runningRef.current = false;
    setRunning(false);
    return true;
  };

  const recallAt = (position: number | null) => {
    setRecall(position);
    const entry = position === null ? undefined : entries[position];
    setInput(entry === undefined ? "" : typedPart(entry.command));
  };

  const paneShown = outputShown && entries.length > 0;

  return {
    input,
    entries,
    paneShown,
    running,
    height,
    dragging: drag !== null,
    type: (text) => {
      setInput(text);
      setRecall(null);
    },
    submit,
    recallOlder: () => {
      if (entries.length === 0) return false;
      recallAt(recall === null ? entries.length - 1 : Math.max(0, recall - 1));
      return true;
    },
    recallNewer: () => {
      if (recall === null) return false;
      recallAt(recall + 1 < entries.length ? recall + 1 : null);
      return true;
    },
    showOutput: () => setOutputShown(true),
    hideOutput: () => setOutputShown(false),
    toggleOutput: () => setOutputShown(!paneShown),
    startDrag: (clientY) => {
      setDrag({ startY: clientY, startHeight: height });
      setOutputShown(true);
    },
  };
}
