// What the conflict dialog knows and runs: the conflicted files and a rebase's position, polled while the dialog
// is shown; opening a file in the user's editor; marking a file resolved, which stages it once no conflict
// markers are left in it (or when the user says so anyway). Continue and abort are the paused operation's.
import { useCallback, useEffect, useState } from "react";
import { rejectionText } from "../bridge/invoke";
import { joinPath, openPath } from "../bridge/services";
import { backendApi } from "../commands/backendApi";

export const CONFLICT_POLL_MS = 800;

/** The refusal of a path that would lead out of the repository's folder, worded as the engine words its own. */
export const OUTSIDE_REPOSITORY_TEXT = "that path is outside the repository's working tree.";

/**
 * Whether a path from the conflicted-file list stays inside the repository once joined to its folder: it is
 * relative (no leading separator, no drive) and no part of it climbs out with "..".
 */
export function staysInsideRepository(path: string): boolean {
  if (path === "" || path.startsWith("/") || path.startsWith("\\") || /^[A-Za-z]:/.test(path)) return false;
  return path.split(/[\\/]/).every((part) => part !== "..");
}

export interface RebasePosition {
  current: number;
  total: number;
}

export interface ConflictDialogState {
  /** The conflicted paths of the last poll answer. */
  files: string[];
  /** A rebase's position as the last poll read it. */
  progress: RebasePosition | null;
  /** The last failure of an open or a mark. */
  error: string | null;
  /** Paths whose last mark was refused because conflict markers are still in them. */
  warnings: ReadonlySet<string>;
  /** The path being staged. */
  stagingPath: string | null;
  openFile: (path: string) => Promise<void>;
  /** Stages the path; unless `forced`, only once no conflict markers are left in it. */
  markResolved: (path: string, forced: boolean) => Promise<void>;
  /** Hides a path's marker warning. */
  checkAgain: (path: string) => void;
}

export function useConflictDialog({ repoPath, kind }: { repoPath: string; kind: string }): ConflictDialogState {
  const [files, setFiles] = useState<string[]>([]);
  const [progress, setProgress] = useState<RebasePosition | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [warnings, setWarnings] = useState<ReadonlySet<string>>(() => new Set());
  const [stagingPath, setStagingPath] = useState<string | null>(null);

  // One poll at once, then one every 800 ms whether or not the last has answered; answers are stored as they
  // arrive, and none after the dialog has gone.
  useEffect(() => {
    let live = true;
    const poll = async () => {
      try {
        const answer = await backendApi.conflictedFiles(repoPath);
        if (live) setFiles(answer);
      } catch {
        // The list keeps what it last knew.
      }
      if (kind !== "rebase") return;
      try {
        const status = await backendApi.rebaseStatus(repoPath);
        if (live) setProgress(status.inProgress ? { current: status.current, total: status.total } : null);
      } catch {
        // Likewise for the position.
      }
    };
    void poll();
    const timer = setInterval(() => void poll(), CONFLICT_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [repoPath, kind]);

  const setWarned = useCallback((path: string, warned: boolean) => {
    setWarnings((current) => {
      if (current.has(path) === warned) return current;
      const next = new Set(current);
      if (warned) next.add(path);
      else next.delete(path);
      return next;
    });
  }, []);

  const openFile = useCallback(
    async (path: string) => {
      setError(null);
      try {
        if (!staysInsideRepository(path)) throw OUTSIDE_REPOSITORY_TEXT;
        await openPath(await joinPath(repoPath, path));
      } catch (reason) {
        setError(`couldn't open ${path}: ${rejectionText(reason)}`);
      }
    },
    [repoPath],
  );

  const markResolved = useCallback(
    async (path: string, forced: boolean) => {
      setError(null);
      if (!forced) {
        let hasMarkers = false;
        try {
          hasMarkers = await backendApi.hasConflictMarkers(repoPath, path);
        } catch {
          // A check that fails does not hold the mark back.
        }
        if (hasMarkers) {
          setWarned(path, true);
          return;
        }
      }
      setWarned(path, false);
      setStagingPath(path);
      try {
        await backendApi.stageFile(repoPath, path);
      } catch (reason) {
        setError(`couldn't mark ${path} as resolved: ${rejectionText(reason)}`);
      }
      // A later mark of another file keeps its own staging state.
      setStagingPath((current) => (current === path ? null : current));
    },
    [repoPath, setWarned],
  );

  const checkAgain = useCallback((path: string) => setWarned(path, false), [setWarned]);

  return { files, progress, error, warnings, stagingPath, openFile, markResolved, checkAgain };
}
