// The application frame: it owns every piece of page state that more than one view needs, composes the hooks
// that act on it and decides what the window shows: nothing while git's availability is being checked, the
// git-missing screen, the start screen, or the open repository's view.
import { useCallback, type ReactNode } from "react";
import { buildExplanation, type ActionKind, type ExplanationRecord } from "../commands/explain/catalogue";
import type { GitResult } from "../commands/records";
import { GitMissingScreen } from "../views/start/GitMissingScreen";
import { StartScreen } from "../views/start/StartScreen";
import { RepositoryView } from "./RepositoryView";
import { useFrameState } from "./useFrameState";
import { useRefresh } from "./useRefresh";
import { useRepoOpening } from "./useRepoOpening";
import { useRepoWatcher } from "./useRepoWatcher";

/** Runs a handler for a view's callback; what it rejects with has already been dealt with or is shown nowhere. */
function quietly<A extends unknown[]>(handler: (...args: A) => Promise<unknown>): (...args: A) => void {
  return (...args) => {
    handler(...args).catch(() => {});
  };
}

export function App() {
  const state = useFrameState<ExplanationRecord>();
  const { repo, setRepo, repoPathRef, setLastAction } = state;
  const data = useRefresh({ repo, setRepo, repoPathRef });

  const applyResult = useCallback(
    (kind: ActionKind, result: GitResult) => {
      const record = buildExplanation(kind, result);
      setLastAction(record);
      return record;
    },
    [setLastAction],
  );
  void applyResult;

  const { setForcePushOffer } = state;
  const clearFlows = useCallback(() => {
    setForcePushOffer(null);
  }, [setForcePushOffer]);

  const opening = useRepoOpening({
    setRepo,
    repoPathRef,
    setGraphLimit: data.setGraphLimit,
    setActiveTab: state.setActiveTab,
    setOpenFilePath: state.setOpenFilePath,
    clearFlows,
    refresh: data.refresh,
    setIdentity: state.setIdentity,
    setWelcomeOpen: state.setWelcomeOpen,
    offerTour: false,
  });

  useRepoWatcher({ repo, busyRef: state.busyRef, refreshRef: data.refreshRef, baselineRef: data.baselineRef });

  if (state.gitAvailable === null) return null;
  if (!state.gitAvailable) return <GitMissingScreen onRetry={state.recheckGit} />;
  if (repo === null) {
    return (
      <StartScreen
        opening={opening.opening}
        openError={opening.openError}
        showManualInput={opening.showManualInput}
        pathInput={opening.pathInput}
        notGitFolderPath={opening.notGitFolderPath}
        initRemoteUrl={opening.initRemoteUrl}
        showCloneInput={opening.showCloneInput}
        cloneUrl={opening.cloneUrl}
        cloning={opening.cloning}
        onBrowse={quietly(opening.browseFolder)}
        onToggleManualInput={() => opening.setShowManualInput(!opening.showManualInput)}
        onPathInputChange={opening.setPathInput}
        onManualOpen={quietly(() => opening.openFolder(opening.pathInput.trim()))}
        onInitRemoteUrlChange={opening.setInitRemoteUrl}
        onInit={quietly(opening.initFolder)}
        onCancelInit={() => {
          opening.setNotGitFolderPath(null);
          opening.setInitRemoteUrl("");
        }}
        onToggleCloneInput={() => opening.setShowCloneInput(!opening.showCloneInput)}
        onCloneUrlChange={opening.setCloneUrl}
        onClone={quietly(opening.cloneFromUrl)}
      />
    );
  }

  let content: ReactNode;
  switch (state.activeTab) {
    case "commit":
      content = <div data-tour="staging" />;
      break;
    case "branches":
    case "stash":
      content = null;
      break;
    default:
      content = <div data-tour="graph" style={{ padding: 20 }} />;
  }

  return (
    <RepositoryView
      name={repo.name}
      currentBranch={repo.currentBranch}
      onSwitchRepo={() => setRepo(null)}
      content={content}
    />
  );
}
