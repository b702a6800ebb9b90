// The one routine every action of the window runs through: the busy action on, the call, the check that the
// repository it ran in is still the open one, the explanation, the undo entry, the refresh, the HEAD pulse, and
// the busy action off, whatever happened in between. One action runs at a time: a start while another runs
// (a double click on a button that has not gone yet) is ignored.
//
// A rejected call is never dropped: it is explained as a failure of the action, which the panel shows whether
// learning mode is on or not. Only an answer for a repository that is no longer open is kept from the views.
import { useCallback, useMemo, useRef } from "react";
import { rejectionText } from "../bridge/invoke";
import { buildExplanation, type ActionKind, type BusyAction, type ExplanationRecord } from "../explain/catalogue";
import type { CommitGraph, GitResult } from "../commands/records";
import type { UndoAction } from "../undo/undoModel";
import type { RunRepoChange } from "../views/shared/repoChange";
import type { FrameStore } from "./useFrameModel";

export type Settled = void | "stop";

/** What one run does; everything but `busy`, `path`, `kind` and `send` is optional. */
export interface ActionSpec<T> {
  /** The busy action while it runs. */
  busy: BusyAction;
  /** The kind a rejected call is explained as. */
  kind: ActionKind;
  /** The repository it runs in. */
  path: string;
  send: () => Promise<T>;
  /** The explanation of the answer (it may ask for more first); none for actions that explain nothing. */
  explain?: (answer: T) => ExplanationRecord | null | Promise<ExplanationRecord | null>;
  /**
   * Whether an answer (or a rejection) that arrives once another repository is open is still explained: the
   * panel shows the last action, wherever it ran. Nothing else of it reaches the repository now open.
   */
  explainElsewhere?: boolean;
  /**
   * What follows for the still-open repository before the undo entry and the refresh: pausing, offers, closing
   * a dialog. Answering "stop" ends the run there: no undo entry, no refresh, no pulse.
   */
  settle?: (answer: T, record: ExplanationRecord | null) => Settled | Promise<Settled>;
  /** The undo entry a success leaves. */
  undo?: (answer: T) => UndoAction | null;
  /** Refresh the views after the answer (default true). */
  refresh?: boolean;
  /** Let the new HEAD pulse after a success (default true). */
  pulse?: boolean;
}

export interface ActionRunner {
  /** Runs one action; resolves once it has ended, also after a rejection (which it has shown). */
  run: <T>(spec: ActionSpec<T>) => Promise<void>;
  /** Whether an action runs now. */
  running: () => boolean;
  /** The form the views' hooks take: the open-repository check between a view's call and what follows it. */
  forView: (path: string) => RunRepoChange;
}

export interface RunnerInputs {
  store: Pick<FrameStore, "dispatch" | "isOpen">;
  /** Reloads the views of a repository; it shows its own failure and resolves with null then. */
  refresh: (path: string) => Promise<CommitGraph | null>;
  pulseHead: (graph: CommitGraph) => void;
  recordUndo: (action: UndoAction | null) => void;
}

/** The explanation of a call the native side rejected: a failure of `kind` that says the rejection's text. */
export function rejectionRecord(kind: ActionKind, reason: unknown): ExplanationRecord {
  const result: GitResult = {
    success: false,
    authError: false,
    networkError: false,
    conflict: false,
    nonFastForward: false,
    rawStderr: rejectionText(reason),
    data: {},
    command: "",
  };
  return buildExplanation(kind, result);
}

export function useActionRunner({ store, refresh, pulseHead, recordUndo }: RunnerInputs): ActionRunner {
  const { dispatch, isOpen } = store;
  const runningRef = useRef(false);

  const run = useCallback(
    async <T>(spec: ActionSpec<T>): Promise<void> => {
      if (runningRef.current) return;
      runningRef.current = true;
      const { path } = spec;
      const explainHere = (record: ExplanationRecord | null) => {
        if (record !== null && (isOpen(path) || spec.explainElsewhere === true)) {
          dispatch({ type: "explain", record });
        }
      };
      dispatch({ type: "busy", busy: spec.busy });
      try {
        let answer: T;
        try {
          answer = await spec.send();
        } catch (reason) {
          explainHere(rejectionRecord(spec.kind, reason));
          return;
        }
        let record: ExplanationRecord | null;
        try {
          record = spec.explain === undefined ? null : await spec.explain(answer);
        } catch (reason) {
          record = rejectionRecord(spec.kind, reason);
        }
        explainHere(record);
        if (!isOpen(path)) return;
        let settled: Settled;
        try {
          settled = await spec.settle?.(answer, record);
        } catch (reason) {
          explainHere(rejectionRecord(spec.kind, reason));
          return;
        }
        if (settled === "stop" || !isOpen(path)) return;
        const succeeded = record !== null && !record.isError;
        const undoAction = succeeded && spec.undo !== undefined ? spec.undo(answer) : null;
        if (undoAction !== null) recordUndo(undoAction);
        if (spec.refresh === false) return;
        const graph = await refresh(path);
        if (graph !== null && succeeded && spec.pulse !== false && isOpen(path)) pulseHead(graph);
      } finally {
        dispatch({ type: "busy", busy: null });
        runningRef.current = false;
      }
    },
    [dispatch, isOpen, refresh, pulseHead, recordUndo],
  );

  const running = useCallback(() => runningRef.current, []);

  const forView = useCallback(
    (path: string): RunRepoChange =>
      async (send, after) => {
        const answer = await send();
        if (isOpen(path)) await after(answer);
      },
    [isOpen],
  );

  return useMemo(() => ({ run, running, forView }), [run, running, forView]);
}

/** An action whose answer is a git result explained as `kind`, which is also its busy action. */
export function gitAction(
  kind: ActionKind,
  path: string,
  send: () => Promise<GitResult>,
  rest: Partial<Omit<ActionSpec<GitResult>, "path" | "send">> = {},
): ActionSpec<GitResult> {
  return { busy: kind, kind, path, send, explain: (result) => buildExplanation(kind, result), ...rest };
}
