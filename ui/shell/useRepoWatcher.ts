// The repository watcher: while a repository is open and the window has the focus, it asks for the
// repository's fingerprint every 1,500 ms and refreshes the views when it changed. It sends nothing while an
// action runs (that action refreshes by itself) or while the window is in the background, and none while the
// one before it is unanswered (a slow status on a large tree, or the focus coming back twice at once): two
// reads of the same tree side by side cost twice and tell nothing more, and the tick after the answer asks
// again.
//
// The fingerprint it compares with is the one the newest refresh took before reading the views, so a change
// made while the repository was being opened or refreshed is found by the next poll. The refresh a poll starts
// takes that poll's fingerprint as its own.
import { useEffect, type MutableRefObject } from "react";
import { backendApi } from "../commands/backendApi";
import type { RepoInfo } from "../commands/records";
import { WATCH_INTERVAL_MS } from "./frameTypes";
import type { Baseline, Refresh } from "./useRefresh";

export interface WatcherInputs {
  /** The open repository; every new record starts the watcher again. */
  repo: RepoInfo | null;
  /** Whether an action runs now. */
  busy: () => boolean;
  refreshRef: MutableRefObject<Refresh>;
  baselineRef: MutableRefObject<Baseline | null>;
}

export function useRepoWatcher({ repo, busy, refreshRef, baselineRef }: WatcherInputs): void {
  useEffect(() => {
    if (repo === null) return;
    const path = repo.path;
    let stopped = false;
    let timer: ReturnType<typeof setInterval> | null = null;
    let asking = false;

    const poll = async () => {
      if (busy() || asking) return;
      let fingerprint: string;
      asking = true;
      try {
        fingerprint = await backendApi.repoFingerprint(path);
      } catch {
        return;
      } finally {
        asking = false;
      }
      if (stopped) return;
      const baseline = baselineRef.current;
      if (baseline === null || baseline.path !== path) {
        baselineRef.current = { path, fingerprint };
        return;
      }
      if (fingerprint === baseline.fingerprint) return;
      baselineRef.current = { path, fingerprint };
      if (busy()) return;
      try {
        // The poll's fingerprint was read before the refresh starts: the refresh needs no other.
        await refreshRef.current(path, undefined, fingerprint);
      } catch {
        // Not reported; the next change of the fingerprint refreshes again.
      }
    };

    const start = () => {
      if (timer === null) timer = setInterval(() => void poll(), WATCH_INTERVAL_MS);
    };
    const stop = () => {
      if (timer !== null) clearInterval(timer);
      timer = null;
    };
    const onFocus = () => {
      start();
      void poll();
    };

    if (document.hasFocus()) start();
    window.addEventListener("focus", onFocus);
    window.addEventListener("blur", stop);
    return () => {
      stopped = true;
      stop();
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("blur", stop);
    };
  }, [repo, busy, refreshRef, baselineRef]);
}
