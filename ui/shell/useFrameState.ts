// The frame's own state beside its model: the tab, the message being typed, learning mode, the file open in the
// hunk view, git's availability and the identity seen in the open repository. What is open over the view, the
// busy action and the last explanation are the frame model's (frame/frameModel.ts); repository data live in
// useRefresh.
import { useCallback, useEffect, useRef, useState } from "react";
import { backendApi } from "../commands/backendApi";
import type { GitIdentity } from "../commands/records";
import type { FrameStore } from "../frame/useFrameModel";
import type { AppTab } from "./frameTypes";
import { loadLearningMode, removeObsoleteKeys, saveLearningMode } from "./learningMode";

export interface FrameState {
  activeTab: AppTab;
  setActiveTab: (tab: AppTab) => void;
  message: string;
  setMessage: (message: string) => void;
  learningMode: boolean;
  setLearningMode: (on: boolean) => void;
  openFilePath: string | null;
  setOpenFilePath: (path: string | null) => void;
  gitAvailable: boolean | null;
  /** The git-missing screen's retry: back to the empty page, then the availability check again. */
  recheckGit: () => void;
  identity: GitIdentity | null;
  /** Asks for the open repository's identity again; an answer for a repository no longer open is dropped. */
  reloadIdentity: () => void;
  /** Shows the tour's step `index` (and its tab); the welcome or any other dialog closes. */
  goToTourStep: (index: number) => void;
}

/**
 * The tabs the tour's steps show, one entry per step (null where a step names no tab). The tour's own module hands
 * its steps in; without it the list is empty.
 */
export type TourStepTabs = readonly (AppTab | null)[];

export function useFrameState(
  store: Pick<FrameStore, "dispatch" | "current" | "isOpen">,
  tourStepTabs: TourStepTabs = [],
): FrameState {
  const { dispatch, current, isOpen } = store;
  const [activeTab, setActiveTab] = useState<AppTab>("graph");
  const [message, setMessage] = useState("");
  const [learningMode, setLearningMode] = useState(loadLearningMode);
  const [openFilePath, setOpenFilePath] = useState<string | null>(null);
  const [gitAvailable, setGitAvailable] = useState<boolean | null>(null);
  // The identity answered, with the repository it was asked for: another repository's never shows.
  const [identity, setIdentity] = useState<{ path: string; answer: GitIdentity | null } | null>(null);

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
    const path = current().repo?.path;
    if (path === undefined) return;
    backendApi.checkGitIdentity(path).then(
      (answer) => {
        if (isOpen(path)) setIdentity({ path, answer });
      },
      () => {
        if (isOpen(path)) setIdentity({ path, answer: null });
      },
    );
  }, [current, isOpen]);

  const goToTourStep = useCallback(
    (index: number) => {
      if (index < 0) return;
      const tab = index < tourStepTabs.length ? tourStepTabs[index] : null;
      if (tab) setActiveTab(tab);
      dispatch({ type: "open", dialog: { kind: "tour", step: index } });
    },
    [tourStepTabs, dispatch],
  );

  return {
    activeTab,
    setActiveTab,
    message,
    setMessage,
    learningMode,
    setLearningMode,
    openFilePath,
    setOpenFilePath,
    gitAvailable,
    recheckGit: checkGit,
    identity: identity !== null && isOpen(identity.path) ? identity.answer : null,
    reloadIdentity,
    goToTourStep,
  };
}
