// Opening a repository: the start screen's state, its four ways in (the folder dialog, a typed path,
// initialising a folder that is not a repository yet, cloning) and the one routine they all end in.
import { useCallback, useState } from "react";
import { backendApi } from "../commands/backendApi";
import type { CommitGraph, RepoInfo } from "../commands/records";
import type { FrameStore } from "../frame/useFrameModel";
import { HISTORY_PAGE_SIZE, type AppTab } from "./frameTypes";

/** open_repo's refusal of a folder that holds no repository; it turns into the offer to initialise it. */
export const NOT_A_REPOSITORY = "that folder isn't a git repository.";

export interface OpeningInputs {
  store: Pick<FrameStore, "dispatch" | "current" | "isOpen">;
  setActiveTab: (tab: AppTab) => void;
  setOpenFilePath: (path: string | null) => void;
  /** Refreshes the views; a failure is shown by the views themselves. */
  refresh: (path: string, limit?: number) => Promise<CommitGraph | null>;
  reloadIdentity: () => void;
  /** Whether the first repository opened offers the guided tour (only once the tour can be shown). */
  offerTour: boolean;
}

export interface StartScreenState {
  opening: boolean;
  openError: string | null;
  showManualInput: boolean;
  pathInput: string;
  notGitFolderPath: string | null;
  initRemoteUrl: string;
  showCloneInput: boolean;
  cloneUrl: string;
  cloning: boolean;
}

export interface RepoOpening extends StartScreenState {
  setShowManualInput: (show: boolean) => void;
  setPathInput: (text: string) => void;
  setNotGitFolderPath: (path: string | null) => void;
  setInitRemoteUrl: (text: string) => void;
  setShowCloneInput: (show: boolean) => void;
  setCloneUrl: (text: string) => void;
  enterRepository: (info: RepoInfo) => Promise<void>;
  openFolder: (path: string) => Promise<void>;
  browseFolder: () => Promise<void>;
  initFolder: () => Promise<void>;
  cloneFromUrl: () => Promise<void>;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function useRepoOpening(inputs: OpeningInputs): RepoOpening {
  const { store, setActiveTab, setOpenFilePath, refresh, reloadIdentity, offerTour } = inputs;
  const { dispatch, current, isOpen } = store;
  const [opening, setOpening] = useState(false);
  const [openError, setOpenError] = useState<string | null>(null);
  const [showManualInput, setShowManualInput] = useState(false);
  const [pathInput, setPathInput] = useState("");
  const [notGitFolderPath, setNotGitFolderPath] = useState<string | null>(null);
  const [initRemoteUrl, setInitRemoteUrl] = useState("");
  const [showCloneInput, setShowCloneInput] = useState(false);
  const [cloneUrl, setCloneUrl] = useState("");
  const [cloning, setCloning] = useState(false);

  const enterRepository = useCallback(
    async (info: RepoInfo) => {
      // One action enters: the views of the repository left go (they show loading until the refresh below has
      // answered), and so does every dialog that belonged to it.
      dispatch({ type: "enter", repo: info });
      setActiveTab("graph");
      setOpenFilePath(null);
      await refresh(info.path, HISTORY_PAGE_SIZE);
      reloadIdentity();
      if (!offerTour) return;
      if (!(await backendApi.checkTourOffered())) {
        await backendApi.markTourOffered();
        // The welcome waits for nothing else the user opened meanwhile.
        if (isOpen(info.path) && current().open === null) dispatch({ type: "open", dialog: { kind: "welcome" } });
      }
    },
    [dispatch, setActiveTab, setOpenFilePath, refresh, reloadIdentity, offerTour, isOpen, current],
  );

  const openFolder = useCallback(
    async (path: string) => {
      setOpenError(null);
      setNotGitFolderPath(null);
      setOpening(true);
      try {
        const info = await backendApi.openRepo(path);
        await enterRepository(info);
      } catch (error) {
        const text = errorText(error);
        if (text === NOT_A_REPOSITORY) setNotGitFolderPath(path);
        else setOpenError(text);
      } finally {
        setOpening(false);
      }
    },
    [enterRepository],
  );

  /** The folder dialog's choice; a dialog that fails says so in the error box. */
  const pickFolder = useCallback(async (): Promise<string | null> => {
    try {
      return await backendApi.pickFolder();
    } catch (error) {
      setOpenError(errorText(error));
      return null;
    }
  }, []);

  const browseFolder = useCallback(async () => {
    const chosen = await pickFolder();
    if (chosen !== null) await openFolder(chosen);
  }, [pickFolder, openFolder]);

  const initFolder = useCallback(async () => {
    if (notGitFolderPath === null) return;
    setOpening(true);
    setOpenError(null);
    try {
      const remote = initRemoteUrl.trim();
      const info = await backendApi.initRepo(notGitFolderPath, remote === "" ? null : remote);
      setNotGitFolderPath(null);
      setInitRemoteUrl("");
      await enterRepository(info);
    } catch (error) {
      setOpenError(errorText(error));
    } finally {
      setOpening(false);
    }
  }, [notGitFolderPath, initRemoteUrl, enterRepository]);

  const cloneFromUrl = useCallback(async () => {
    const url = cloneUrl.trim();
    if (url === "") return;
    const parent = await pickFolder();
    if (parent === null) return;
    setOpenError(null);
    setCloning(true);
    try {
      const info = await backendApi.cloneRepo(url, parent);
      setShowCloneInput(false);
      setCloneUrl("");
      await enterRepository(info);
    } catch (error) {
      setOpenError(errorText(error));
    } finally {
      setCloning(false);
    }
  }, [cloneUrl, pickFolder, enterRepository]);

  return {
    opening,
    openError,
    showManualInput,
    pathInput,
    notGitFolderPath,
    initRemoteUrl,
    showCloneInput,
    cloneUrl,
    cloning,
    setShowManualInput,
    setPathInput,
    setNotGitFolderPath,
    setInitRemoteUrl,
    setShowCloneInput,
    setCloneUrl,
    enterRepository,
    openFolder,
    browseFolder,
    initFolder,
    cloneFromUrl,
  };
}
