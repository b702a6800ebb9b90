// The frame's own state: which repository is open, the tab, the message being typed, the one busy action, the
// last explanation, learning mode, the dialogs the frame opens itself, git's availability, the identity seen in
// the open repository and the tour step. Repository data (graph, status, branches, stashes) lives in useRefresh.
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from "react";
import { backendApi } from "../commands/backendApi";
import type { GitIdentity, RepoInfo } from "../commands/records";
import type { AppTab, BusyAction, ForcePushOffer } from "./frameTypes";
import { loadLearningMode, removeObsoleteKeys, saveLearningMode } from "./learningMode";

export interface FrameState<Explanation> {
  repo: RepoInfo | null;
  /**
   * Opens a repository record (or none). The path ref follows at once, so an answer that arrives a moment later
   * already sees which repository is open.
   */
  setRepo: (next: RepoInfo | null | ((current: RepoInfo | null) => RepoInfo | null)) => void;
  /** The path of the open repository as of now, for answers that must not land in another one. */
  repoPathRef: MutableRefObject<string | null>;
  activeTab: AppTab;
  setActiveTab: (tab: AppTab) => void;
  message: string;
  setMessage: (message: string) => void;
  busy: BusyAction | null;
  setBusy: (busy: BusyAction | null) => void;
  /** Always the current busy action, for timers and answers that outlive the render that started them. */
  busyRef: MutableRefObject<BusyAction | null>;
  lastAction: Explanation | null;
  setLastAction: (record: Explanation | null) => void;
  learningMode: boolean;
  setLearningMode: (on: boolean) => void;
  openFilePath: string | null;
  setOpenFilePath: (path: string | null) => void;
  forcePushOffer: ForcePushOffer | null;
  setForcePushOffer: (offer: ForcePushOffer | null) => void;
  stashDialogOpen: boolean;
  setStashDialogOpen: (open: boolean) => void;
  gitAvailable: boolean | null;
  /** The git-missing screen's retry: back to the empty page, then the availability check again. */
  recheckGit: () => void;
  identity: GitIdentity | null;
  setIdentity: (identity: GitIdentity | null) => void;
  /** Asks for the open repository's identity again; an answer for a repository no longer open is dropped. */
  reloadIdentity: () => void;
  welcomeOpen: boolean;
  setWelcomeOpen: (open: boolean) => void;
  tourStep: number | null;
  setTourStep: (step: number | null) => void;
  goToTourStep: (index: number) => void;
}

/**
 * The tabs the tour's steps show, one entry per step (null where a step names no tab). The tour's own module hands
 * its steps in; without it the list is empty.
 */
export type TourStepTabs = readonly (AppTab | null)[];

export function useFrameState<Explanation>(tourStepTabs: TourStepTabs = []): FrameState<Explanation> {
  const [repo, setRepoState] = useState<RepoInfo | null>(null);
  const repoPathRef = useRef<string | null>(null);
  const repoRef = useRef<RepoInfo | null>(null);
  const [activeTab, setActiveTab] = useState<AppTab>("graph");
  const [message, setMessage] = useState("");
  const [busy, setBusyState] = useState<BusyAction | null>(null);
  const busyRef = useRef<BusyAction | null>(null);
  const [lastAction, setLastAction] = useState<Explanation | null>(null);
  const [learningMode, setLearningMode] = useState(loadLearningMode);
  const [openFilePath, setOpenFilePath] = useState<string | null>(null);
  const [forcePushOffer, setForcePushOffer] = useState<ForcePushOffer | null>(null);
  const [stashDialogOpen, setStashDialogOpen] = useState(false);
  const [gitAvailable, setGitAvailable] = useState<boolean | null>(null);
  const [identity, setIdentity] = useState<GitIdentity | null>(null);
  const [welcomeOpen, setWelcomeOpen] = useState(false);
  const [tourStep, setTourStep] = useState<number | null>(null);

  const setRepo = useCallback((next: RepoInfo | null | ((current: RepoInfo | null) => RepoInfo | null)) => {
    const value = typeof next === "function" ? next(repoRef.current) : next;
    repoRef.current = value;
    repoPathRef.current = value?.path ?? null;
    setRepoState(value);
  }, []);

  const setBusy = useCallback((value: BusyAction | null) => {
    busyRef.current = value;
    setBusyState(value);
  }, []);

  // Each availability check gets a number; only the newest one may store its answer.
  const latestCheck = useRef(0);
  const checkGit = useCallback(() => {
    const check = ++latestCheck.current;
    setGitAvailable(null);
    backendApi.checkGitAvailable().then(
      (answer) => {
        if (check === latestCheck.current) setGitAvailable(answer.available);
      },
      () => {
        if (check === latestCheck.current) setGitAvailable(false);
      },
    );
  }, []);

  useEffect(() => {
    checkGit();
    removeObsoleteKeys();
    return () => {
      // An unmounted frame stores nothing. A counter, not an element: the cleanup is meant to bump whatever
      // number it holds by then.
      // eslint-disable-next-line react-hooks/exhaustive-deps
      latestCheck.current++;
    };
  }, [checkGit]);

  useEffect(() => {
    saveLearningMode(learningMode);
  }, [learningMode]);

  // The hunk view belongs to the commit tab: leaving the tab closes it.
  useEffect(() => {
    if (activeTab !== "commit") setOpenFilePath(null);
  }, [activeTab]);

  const reloadIdentity = useCallback(() => {
    const path = repoPathRef.current;
    if (path === null) return;
    backendApi.checkGitIdentity(path).then(
      (answer) => {
        if (repoPathRef.current === path) setIdentity(answer);
      },
      () => {
        if (repoPathRef.current === path) setIdentity(null);
      },
    );
  }, []);

  const goToTourStep = useCallback(
    (index: number) => {
      if (index < 0) return;
      const tab = index < tourStepTabs.length ? tourStepTabs[index] : null;
      if (tab) setActiveTab(tab);
      setTourStep(index);
    },
    [tourStepTabs],
  );

  return {
    repo,
    setRepo,
    repoPathRef,
    activeTab,
    setActiveTab,
    message,
    setMessage,
    busy,
    setBusy,
    busyRef,
    lastAction,
    setLastAction,
    learningMode,
    setLearningMode,
    openFilePath,
    setOpenFilePath,
    forcePushOffer,
    setForcePushOffer,
    stashDialogOpen,
    setStashDialogOpen,
    gitAvailable,
    recheckGit: checkGit,
    identity,
    setIdentity,
    reloadIdentity,
    welcomeOpen,
    setWelcomeOpen,
    tourStep,
    setTourStep,
    goToTourStep,
  };
}
