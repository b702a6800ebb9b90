// The open repository's undo history: loaded from the repository's undo-history file whenever another
// repository is opened, grown by every undoable action, saved whole after each change, and undone entry by entry
// on request. Picking an entry first asks the native side whether the repository still holds what its action
// left; the confirmation shows that answer, and the undo runs only against the state it was checked in.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { ActionRunner } from "../frame/actionRunner";
import { openOf, type FrameDialog } from "../frame/frameModel";
import type { FrameStore } from "../frame/useFrameModel";
import { backendApi } from "../commands/backendApi";
import { buildExplanation } from "../explain/catalogue";
import { pausedRevertContext } from "../flows/pausedState";
import type { GitResult, UndoCheck } from "../commands/records";
import {
  fromStoredUndoEntry,
  keptRevertText,
  MAX_UNDO_HISTORY,
  newUndoId,
  toStoredUndoEntry,
  undoActionJson,
  type UndoAction,
  type UndoHistoryItem,
} from "./undoModel";

export interface UndoHistoryInputs {
  store: Pick<FrameStore, "model" | "dispatch" | "current" | "isOpen">;
}

/** The most entries one check asks about. */
const MAX_CHECKED = 100;

/** An entry picked for undoing, and what the check found for it. */
export interface UndoConfirmation {
  item: UndoHistoryItem;
  check: UndoCheck;
}

export interface UndoHistory {
  undoHistory: UndoHistoryItem[];
  undoHistoryOpen: boolean;
  setUndoHistoryOpen: (open: boolean) => void;
  /** The frame attaches it to the element holding the undo controls; a press outside it closes the list. */
  undoHistoryRef: RefObject<HTMLDivElement | null>;
  lastUndo: UndoHistoryItem | null;
  /** The confirmation to draw: its entry and what the check found; it closes by itself when the entry leaves. */
  undoConfirmation: UndoConfirmation | null;
  recordUndo: (action: UndoAction | null) => void;
  /** Removes an entry of `entryPath`'s history (see below). */
  removeUndoEntry: (id: string, entryPath: string, snapshot: UndoHistoryItem[], snapshotLoaded: boolean) => void;
  /** Replaces the action of an entry of `entryPath`'s history, in its place (as `removeUndoEntry` removes one). */
  reviseUndoEntry: (
    id: string,
    action: UndoAction,
    entryPath: string,
    snapshot: UndoHistoryItem[],
    snapshotLoaded: boolean,
  ) => void;
  /** Drops the entries whose action no longer stands, as the native side finds them. */
  pruneStale: (checkPath: string) => Promise<void>;
  /** The list as of now, and whether its load had answered. */
  snapshot: () => { list: UndoHistoryItem[]; loaded: boolean };
}

export interface UndoActions {
  /** Checks an entry against the repository and opens its confirmation with the answer. */
  pickUndo: (id: string) => Promise<void>;
  /** Runs the confirmed undo once; a second press finds nothing to run. */
  confirmUndo: () => Promise<void>;
  /** Closes the confirmation without running anything. */
  cancelUndo: () => void;
  /** Runs the undo of the entry being confirmed, when that is `id`; anything else does nothing. */
  handleUndo: (id: string) => Promise<void>;
}

/** The history of one open repository, as the hook keeps it between renders. */
interface Session {
  path: string;
  /** The load of the file has answered (or failed). */
  loaded: boolean;
  /** Something changed the list before the load answered: save once it has. */
  changedWhileLoading: boolean;
  /** Entries removed before the load answered, so that the loaded list does not bring them back. */
  removedWhileLoading: Set<string>;
}

function saveHistory(path: string, list: UndoHistoryItem[]): void {
  // A failed save is not shown: the list on the page stays and the file keeps what it held.
  backendApi.saveUndoHistory(path, list.map(toStoredUndoEntry)).catch(() => {});
}

/**
 * Whether an undo's answer leaves its entry in the history: a refusal that ran nothing keeps it (one whose action
 * no longer stands drops it), and so does any other failure: the native side answers what it did, and an undo of a
 * push that made its revert and could not push it says which revert it kept (the entry then only pushes it).
 */
function keepsEntry(result: GitResult): boolean {
  const refusal = result.data.refusal;
  if (refusal === "blocked" || refusal === "moved") return true;
  return !(refusal === "stale" || result.success || result.conflict);
}

/** The entry's action once its undo made a revert it could not push, or null when the answer kept none. */
function withKeptRevert(action: UndoAction, result: GitResult): UndoAction | null {
  const kept = result.data.revertKept;
  return action.kind === "push" && typeof kept === "string" && kept !== "" ? { ...action, reverted: kept } : null;
}

export function useUndoHistory({ store }: UndoHistoryInputs): UndoHistory {
  const { model, dispatch, isOpen } = store;
  const [undoHistory, setUndoHistory] = useState<UndoHistoryItem[]>([]);
  const undoHistoryRef = useRef<HTMLDivElement | null>(null);
  // The list as the handlers see it between renders, and the repository it belongs to.
  const listRef = useRef<UndoHistoryItem[]>([]);
  const sessionRef = useRef<Session | null>(null);
  const path = model.repo?.path ?? null;
  const undoHistoryOpen = model.open?.kind === "undoHistory";

  const setList = useCallback((list: UndoHistoryItem[]) => {
    listRef.current = list;
    setUndoHistory(list);
  }, []);

  useEffect(() => {
    if (path === null) return; // closing keeps the list until the next repository is opened
    const session: Session = { path, loaded: false, changedWhileLoading: false, removedWhileLoading: new Set() };
    sessionRef.current = session;
    setList([]);
    const finish = (stored: UndoHistoryItem[]) => {
      // A load that answers after another repository was opened (or this one again) is dropped.
      if (sessionRef.current !== session) return;
      session.loaded = true;
      const kept = stored.filter((item) => !session.removedWhileLoading.has(item.id));
      if (!session.changedWhileLoading) {
        setList(kept); // a loaded list is taken whole, even beyond the limit
        return;
      }
      // Entries recorded while the load was under way go in front of the stored ones, as if recorded after it.
      const merged = [...listRef.current, ...kept].slice(0, MAX_UNDO_HISTORY);
      setList(merged);
      saveHistory(path, merged);
    };
    backendApi.loadUndoHistory(path).then(
      (entries) => finish(entries.map(fromStoredUndoEntry).filter((item) => item !== null)),
      () => finish([]),
    );
  }, [path, model.session, setList]);

  /** Saves the list of the open repository now, or once its load has answered. */
  const saveOpen = useCallback((session: Session, list: UndoHistoryItem[]) => {
    if (session.loaded) saveHistory(session.path, list);
    else session.changedWhileLoading = true;
  }, []);

  const recordUndo = useCallback(
    (action: UndoAction | null) => {
      // An action that ended after another repository was opened is not recorded in that one's history.
      const session = sessionRef.current;
      if (action === null || session === null || !isOpen(session.path)) return;
      const item: UndoHistoryItem = { id: newUndoId(), action, timestampMs: Date.now() };
      const list = [item, ...listRef.current].slice(0, MAX_UNDO_HISTORY);
      setList(list);
      saveOpen(session, list);
    },
    [isOpen, setList, saveOpen],
  );

  /**
   * Removes an entry of the history of `entryPath`. When another repository is open by now, that repository's
   * file is rewritten from `snapshot` (its list when the undo started), so an undone entry never stays behind;
   * a list whose load had not answered then is not written, since it lacks the stored entries.
   */
  const removeUndoEntry = useCallback(
    (id: string, entryPath: string, snapshot: UndoHistoryItem[], snapshotLoaded: boolean) => {
      const session = sessionRef.current;
      if (!isOpen(entryPath) || session === null || session.path !== entryPath) {
        if (snapshotLoaded)
          saveHistory(
            entryPath,
            snapshot.filter((item) => item.id !== id),
          );
        return;
      }
      if (!session.loaded) session.removedWhileLoading.add(id);
      const list = listRef.current.filter((item) => item.id !== id);
      setList(list);
      saveOpen(session, list);
    },
    [isOpen, setList, saveOpen],
  );

  const reviseUndoEntry = useCallback(
    (id: string, action: UndoAction, entryPath: string, snapshot: UndoHistoryItem[], snapshotLoaded: boolean) => {
      const revise = (list: UndoHistoryItem[]) => list.map((item) => (item.id === id ? { ...item, action } : item));
      const session = sessionRef.current;
      if (!isOpen(entryPath) || session === null || session.path !== entryPath) {
        if (snapshotLoaded) saveHistory(entryPath, revise(snapshot));
        return;
      }
      const list = revise(listRef.current);
      setList(list);
      saveOpen(session, list);
    },
    [isOpen, setList, saveOpen],
  );

  const pruneStale = useCallback(
    async (checkPath: string) => {
      const snapshot = listRef.current.slice(0, MAX_CHECKED);
      if (snapshot.length === 0) return;
      let checks: UndoCheck[];
      try {
        checks = await backendApi.undoPreflight(
          checkPath,
          snapshot.map((item) => undoActionJson(item.action)),
        );
      } catch {
        return; // not shown: the next pick checks its entry again
      }
      const stale = new Set(snapshot.filter((_, i) => checks[i]?.status === "stale").map((item) => item.id));
      if (stale.size === 0) return;
      const session = sessionRef.current;
      if (!isOpen(checkPath) || session === null || session.path !== checkPath || !session.loaded) return;
      const list = listRef.current.filter((item) => !stale.has(item.id));
      if (list.length === listRef.current.length) return;
      setList(list);
      saveOpen(session, list);
    },
    [isOpen, setList, saveOpen],
  );

  const snapshot = useCallback(() => ({ list: listRef.current, loaded: sessionRef.current?.loaded ?? false }), []);

  const setUndoHistoryOpen = useCallback(
    (open: boolean) =>
      dispatch(open ? { type: "open", dialog: { kind: "undoHistory" } } : { type: "close", kind: "undoHistory" }),
    [dispatch],
  );

  // Opening the list checks its entries, so that none is offered whose action no longer stands.
  useEffect(() => {
    if (undoHistoryOpen && path !== null && isOpen(path)) void pruneStale(path);
  }, [undoHistoryOpen, path, isOpen, pruneStale]);

  // While the list is open, a mouse press outside the undo controls closes it.
  useEffect(() => {
    if (!undoHistoryOpen) return;
    const onPress = (event: MouseEvent) => {
      const holder = undoHistoryRef.current;
      if (holder !== null && event.target instanceof Node && holder.contains(event.target)) return;
      setUndoHistoryOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [undoHistoryOpen, setUndoHistoryOpen]);

  // A confirmation closes by itself when its entry leaves the list, except the refusal of an entry dropped for
  // no longer standing, which says why it went.
  const confirming = openOf(model, "undoConfirm");
  const undoConfirmation =
    confirming === null
      ? null
      : confirming.check.status === "stale" || undoHistory.some((item) => item.id === confirming.item.id)
        ? { item: confirming.item, check: confirming.check }
        : null;

  // The model forgets a confirmation whose entry has gone, so nothing invisible stays open.
  const gone = confirming !== null && undoConfirmation === null;
  useEffect(() => {
    if (gone) dispatch({ type: "close", kind: "undoConfirm" });
  }, [gone, dispatch]);

  return {
    undoHistory,
    undoHistoryOpen,
    setUndoHistoryOpen,
    undoHistoryRef,
    lastUndo: undoHistory[0] ?? null,
    undoConfirmation,
    recordUndo,
    removeUndoEntry,
    reviseUndoEntry,
    pruneStale,
    snapshot,
  };
}

export interface UndoActionInputs {
  store: Pick<FrameStore, "dispatch" | "current" | "isOpen">;
  runner: Pick<ActionRunner, "run" | "running">;
  history: Pick<UndoHistory, "removeUndoEntry" | "reviseUndoEntry" | "pruneStale" | "snapshot">;
}

/** Picking an entry (the check, then its confirmation) and running the confirmed undo, through the runner. */
export function useUndoActions({ store, runner, history }: UndoActionInputs): UndoActions {
  const { dispatch, current, isOpen } = store;
  const { run } = runner;
  const { removeUndoEntry, reviseUndoEntry, pruneStale, snapshot } = history;
  // The confirmation whose undo may run, taken by the first press of its button.
  const pendingRef = useRef<{ path: string; confirmation: UndoConfirmation } | null>(null);

  const pickUndo = useCallback(
    async (id: string) => {
      const checkPath = current().repo?.path;
      if (checkPath === undefined || runner.running()) return;
      const item = snapshot().list.find((entry) => entry.id === id);
      if (item === undefined) return;
      await run({
        busy: "undoCheck",
        kind: "undo",
        path: checkPath,
        send: () => backendApi.undoPreflight(checkPath, [undoActionJson(item.action)]),
        settle: ([check]) => {
          if (check === undefined) return "stop";
          // An entry whose action no longer stands leaves the history; its refusal still says why.
          if (check.status === "stale") removeUndoEntry(id, checkPath, snapshot().list, snapshot().loaded);
          pendingRef.current =
            check.status === "ready" || check.status === "changed"
              ? { path: checkPath, confirmation: { item, check } }
              : null;
          dispatch({ type: "open", dialog: { kind: "undoConfirm", item, check } });
          return "stop";
        },
      });
    },
    [current, runner, snapshot, run, removeUndoEntry, dispatch],
  );

  const runConfirmed = useCallback(
    async (pending: { path: string; confirmation: UndoConfirmation }) => {
      const undoPath = pending.path;
      const { item, check } = pending.confirmation;
      const { list: before, loaded: beforeLoaded } = snapshot();
      await run({
        busy: "undo",
        kind: "undo",
        path: undoPath,
        send: async () => {
          try {
            return await backendApi.runUndo(undoPath, undoActionJson(item.action), check.state);
          } catch (error) {
            // A push undo may have reverted before the call failed: never offered twice.
            if (item.action.kind === "push") removeUndoEntry(item.id, undoPath, before, beforeLoaded);
            throw error;
          }
        },
        explain: (result) => {
          // Whatever repository is open now, an undone entry leaves this repository's history.
          const list = isOpen(undoPath) ? snapshot().list : before;
          if (!keepsEntry(result)) removeUndoEntry(item.id, undoPath, list, beforeLoaded);
          const revised = withKeptRevert(item.action, result);
          if (revised !== null) reviseUndoEntry(item.id, revised, undoPath, list, beforeLoaded);
          const record = buildExplanation("undo", result);
          const kept = keptRevertText(result);
          return kept === null ? record : { ...record, result: `${record.result} ${kept}` };
        },
        settle: async (result, record) => {
          if (result.conflict && item.action.kind === "push") {
            // The revert of the pushed commits stopped on conflicts: the conflict dialog continues it, and says
            // how many commits it reverted once it has.
            const target = typeof result.data.target === "string" ? result.data.target : item.action.targetHash;
            const context = await pausedRevertContext(
              undoPath,
              item.action.targetHash,
              item.action.head,
              result.data.branch,
            );
            const dialog: FrameDialog = { kind: "paused", op: { kind: "revert", target, context }, abortChanges: null };
            if (isOpen(undoPath)) dispatch({ type: "open", dialog });
          }
          // The undo may have taken what other entries' actions left.
          if (record !== null && !record.isError) void pruneStale(undoPath);
        },
      });
    },
    [snapshot, run, removeUndoEntry, reviseUndoEntry, isOpen, dispatch, pruneStale],
  );

  const handleUndo = useCallback(
    async (id: string) => {
      const pending = pendingRef.current;
      if (pending === null || pending.confirmation.item.id !== id || runner.running()) return;
      pendingRef.current = null;
      dispatch({ type: "close", kind: "undoConfirm" });
      await runConfirmed(pending);
    },
    [runner, dispatch, runConfirmed],
  );

  const confirmUndo = useCallback(async () => {
    const pending = pendingRef.current;
    if (pending === null) return;
    await handleUndo(pending.confirmation.item.id);
  }, [handleUndo]);

  const cancelUndo = useCallback(() => {
    pendingRef.current = null;
    dispatch({ type: "close", kind: "undoConfirm" });
  }, [dispatch]);

  return { pickUndo, confirmUndo, cancelUndo, handleUndo };
}
