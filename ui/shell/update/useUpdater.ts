// The updater as the frame holds it: one silent check when the page starts, a manual check from the version
// badge, installing from the update dialog, and whether that dialog is dismissed.
import { useCallback, useEffect, useRef, useState } from "react";
import { rejectionText } from "../../bridge/invoke";
import { checkForUpdate, relaunch, type DownloadEvent, type PendingUpdate } from "./updaterClient";

/** How long the badge says "you're up to date" after a manual check found nothing new. */
export const UP_TO_DATE_FLASH_MS = 2_000;

/** A feed that answered without a manifest (an unsuccessful status) counts as having nothing new. */
export const NO_RELEASE_TEXT = "Could not fetch a valid release JSON";

/**
 * The updater's answer in a build without an update feed (the feed's address is a build setting, empty in the
 * ordinary build): such a build has nothing to check, and says so instead of offering a check that must fail.
 */
export const NO_FEED_TEXT = "Updater does not have any endpoints set.";

/** Bytes received of the package, and its length when the feed said so. */
export interface DownloadProgress {
  received: number;
  total: number | null;
}

export interface Updater {
  update: PendingUpdate | null;
  dismissed: boolean;
  checking: boolean;
  installing: boolean;
  error: string | null;
  upToDateFlash: boolean;
  /** False once a check found that this build has no update feed; true until then. */
  feedSet: boolean;
  /** The running download, while an install runs and the download has started. */
  progress: DownloadProgress | null;
  checkNow: () => Promise<void>;
  install: () => Promise<void>;
  dismiss: () => void;
  reopen: () => void;
}

export function useUpdater(): Updater {
  const [update, setUpdate] = useState<PendingUpdate | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [checking, setChecking] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [upToDateFlash, setUpToDateFlash] = useState(false);
  const [progress, setProgress] = useState<DownloadProgress | null>(null);
  const [feedSet, setFeedSet] = useState(true);
  // The guards read the latest values, also between a click and the render that follows it.
  const checkingRef = useRef(false);
  const installingRef = useRef(false);
  const updateRef = useRef<PendingUpdate | null>(null);
  const mounted = useRef(true);

  const hold = useCallback((found: PendingUpdate) => {
    updateRef.current = found;
    setUpdate(found);
  }, []);

  useEffect(() => {
    mounted.current = true;
    checkForUpdate().then(
      (found) => {
        if (found && mounted.current) hold(found);
      },
      (reason) => {
        // Any other failure of the silent check stays silent; a build without a feed is told on the badge.
        if (mounted.current && rejectionText(reason).includes(NO_FEED_TEXT)) setFeedSet(false);
      },
    );
    return () => {
      mounted.current = false;
    };
  }, [hold]);

  const flash = useCallback(() => {
    setUpToDateFlash(true);
    // Each flash has its own timer; none is cancelled, so an earlier timer may end a later flash.
    setTimeout(() => {
      if (mounted.current) setUpToDateFlash(false);
    }, UP_TO_DATE_FLASH_MS);
  }, []);

  const checkNow = useCallback(async () => {
    if (checkingRef.current) return;
    checkingRef.current = true;
    setChecking(true);
    setError(null);
    try {
      const found = await checkForUpdate();
      if (!mounted.current) return;
      if (found) {
        hold(found);
        setDismissed(false);
      } else {
        flash();
      }
    } catch (reason) {
      if (!mounted.current) return;
      const text = rejectionText(reason);
      if (text.includes(NO_RELEASE_TEXT)) flash();
      else if (text.includes(NO_FEED_TEXT)) setFeedSet(false);
      else setError(text);
    } finally {
      checkingRef.current = false;
      if (mounted.current) setChecking(false);
    }
  }, [hold, flash]);

  const install = useCallback(async () => {
    const pending = updateRef.current;
    if (pending === null || installingRef.current) return;
    installingRef.current = true;
    setInstalling(true);
    setError(null);
    setProgress(null);
    const onEvent = (event: DownloadEvent) => {
      if (!mounted.current) return;
      if (event.event === "Started") setProgress({ received: 0, total: event.data.contentLength });
      else if (event.event === "Progress") {
        const piece = event.data.chunkLength;
        setProgress((current) => ({ received: (current?.received ?? 0) + piece, total: current?.total ?? null }));
      }
    };
    try {
      await pending.downloadAndInstall(onEvent);
      await relaunch();
    } catch (reason) {
      installingRef.current = false;
      if (!mounted.current) return;
      setError(rejectionText(reason));
      setInstalling(false);
      setProgress(null);
    }
  }, []);

  const dismiss = useCallback(() => setDismissed(true), []);
  const reopen = useCallback(() => setDismissed(false), []);

  return {
    update,
    dismissed,
    checking,
    installing,
    error,
    upToDateFlash,
    feedSet,
    progress,
    checkNow,
    install,
    dismiss,
    reopen,
  };
}
