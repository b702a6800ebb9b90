// The open repository's undo history: loaded from the repository's undo-history file whenever another
// repository is opened, grown by every undoable action, saved whole after each change, and undone entry by entry
// on request.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { backendApi } from "../backendApi";
import type { FrameServices } from "../flows/frameServices";
import { useIsOpenRepo } from "../openRepoGuard";
import type { GitResult } from "../records";
import {
  fromStoredUndoEntry,
  MAX_UNDO_HISTORY,
  newUndoId,
  toStoredUndoEntry,
  type UndoAction,
  type UndoHistoryItem,
} from "./undoModel";

export type UndoHistoryInputs = Pick<FrameServices, "repo" | "setBusy" | "applyResult" | "refresh" | "pulseHead">;

export interface UndoHistory {
  undoHistory: UndoHistoryItem[];
  undoConfirmingId: string | null;
  setUndoConfirmingId: (id: string | null) => void;
  undoHistoryOpen: boolean;
  setUndoHistoryOpen: (open: boolean) => void;
  /** The frame attaches it to the element holding the undo controls; a press outside it closes the list. */
  undoHistoryRef: RefObject<HTMLDivElement | null>;
  lastUndo: UndoHistoryItem | null;
  undoConfirming: UndoHistoryItem | null;
  recordUndo: (action: UndoAction | null) => void;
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

/** The command that undoes one action in the repository at `path`. */
async function runUndo(path: string, action: UndoAction, removeBeforeRun: () => void): Promise<GitResult> {
  switch (action.kind) {
    case "pull":
      return backendApi.hardResetTo(path, action.targetHash);
    case "reset":
      // A soft or mixed reset left its changes in the index or the working tree; moving the branch back with
      // the same mode takes them along. A hard reset (or an entry without its mode) is undone as a hard reset.
      return action.mode === "soft" || action.mode === "mixed"
        ? backendApi.resetToCommit(path, action.targetHash, action.mode)
        : backendApi.hardResetTo(path, action.targetHash);
    case "commit":
    case "revert":
      return backendApi.uncommitTo(path, action.targetHash);
    case "stash":
      return backendApi.stashPop(path);
    case "switchBranch":
      return backendApi.switchBranch(path, action.targetBranch);
    case "createBranch":
      return backendApi.undoCreateBranch(path, action.name, action.startPoint);
    case "push": {
      // The pushed commits are on the remote: they are reverted by new commits and that revert is pushed. The
      // entry goes first, whatever follows, so the push is never reverted twice.
      removeBeforeRun();
      const revert = await backendApi.revertToCommit(path, action.targetHash);
      if (!revert.success) return revert;
      const push = await backendApi.push(path);
      return { ...push, command: `${revert.command} && ${push.command}` };
    }
  }
}

export function useUndoHistory({ repo, setBusy, applyResult, refresh, pulseHead }: UndoHistoryInputs): UndoHistory {
  const [undoHistory, setUndoHistory] = useState<UndoHistoryItem[]>([]);
  const [undoConfirmingId, setUndoConfirmingId] = useState<string | null>(null);
  const [undoHistoryOpen, setUndoHistoryOpen] = useState(false);
  const undoHistoryRef = useRef<HTMLDivElement | null>(null);

  // The list as the handlers see it between renders, and the repository it belongs to.
  const listRef = useRef<UndoHistoryItem[]>([]);
  const sessionRef = useRef<Session | null>(null);
  const isOpen = useIsOpenRepo(repo);
  const path = repo?.path ?? null;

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
  }, [path, setList]);

  /** Saves the list of the open repository now, or once its load has answered. */
  const saveOpen = useCallback((session: Session, list: UndoHistoryItem[]) => {
    if (session.loaded) saveHistory(session.path, list);
    else session.changedWhileLoading = true;
  }, []);

  const recordUndo = useCallback(
    (action: UndoAction | null) => {
      if (action === null || path === null) return;
      // An action that ended after another repository was opened is not recorded in that one's history.
      const session = sessionRef.current;
      if (!isOpen(path) || session === null || session.path !== path) return;
      const item: UndoHistoryItem = { id: newUndoId(), action, timestampMs: Date.now() };
      const list = [item, ...listRef.current].slice(0, MAX_UNDO_HISTORY);
      setList(list);
      saveOpen(session, list);
    },
    [path, isOpen, setList, saveOpen],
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
        if (snapshotLoaded) saveHistory(entryPath, snapshot.filter((item) => item.id !== id));
        return;
      }
      if (!session.loaded) session.removedWhileLoading.add(id);
      const list = listRef.current.filter((item) => item.id !== id);
      setList(list);
      saveOpen(session, list);
    },
    [isOpen, setList, saveOpen],
  );

  const handleUndo = useCallback(
    async (id: string) => {
      if (repo === null) return;
      const undoPath = repo.path;
      const snapshot = listRef.current;
      const snapshotLoaded = sessionRef.current?.loaded ?? false;
      const item = snapshot.find((entry) => entry.id === id);
      if (item === undefined) return;
      setBusy("undo");
      try {
        const result = await runUndo(undoPath, item.action, () => removeUndoEntry(id, undoPath, snapshot, snapshotLoaded));
        const ok = result.success;
        if (!isOpen(undoPath)) {
          // Another repository is open now: nothing of this answer reaches its views, but the undone entry
          // still leaves this repository's file.
          if (ok && item.action.kind !== "push") removeUndoEntry(id, undoPath, snapshot, snapshotLoaded);
          return;
        }
        const record = applyResult("undo", result);
        if (!record.isError) removeUndoEntry(id, undoPath, listRef.current, snapshotLoaded);
        const graph = await refresh(undoPath);
        if (!record.isError && isOpen(undoPath)) pulseHead(graph);
      } finally {
        setBusy(null);
      }
    },
    [repo, setBusy, applyResult, refresh, pulseHead, isOpen, removeUndoEntry],
  );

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
  }, [undoHistoryOpen]);

  const lastUndo = undoHistory[0] ?? null;
  const undoConfirming = useMemo(
    () => (undoConfirmingId === null ? null : (undoHistory.find((item) => item.id === undoConfirmingId) ?? null)),
    [undoHistory, undoConfirmingId],
  );

  return {
    undoHistory,
    undoConfirmingId,
    setUndoConfirmingId,
    undoHistoryOpen,
    setUndoHistoryOpen,
    undoHistoryRef,
    lastUndo,
    undoConfirming,
    recordUndo,
    handleUndo,
  };
}
