// The application frame: it holds the frame model (what is open, the busy action, the last explanation), composes
// the hooks that act on it and decides what the window shows: nothing while git's availability is being
// checked, the git-missing screen, the start screen, or the open repository's view with the one dialog the model
// holds open.
import { useCallback, useMemo, type CSSProperties, type ReactNode } from "react";
import { rejectionText } from "../bridge/invoke";
import { ExplanationPanel } from "../explain/ExplanationPanel";
import { rebaseProgressText } from "../explain/catalogue";
import { useBranchActions } from "../flows/useBranchActions";
import { useMergeRebaseFlow } from "../flows/useMergeRebaseFlow";
import { usePausedOperation } from "../flows/usePausedOperation";
import { usePreviewFiles } from "../flows/usePreviewFiles";
import { useRevertResetFlow } from "../flows/useRevertResetFlow";
import { useStashEntryActions } from "../flows/useStashEntryActions";
import { CommandsSidebar } from "../sidebar/CommandsSidebar";
import { demoGraph } from "../views/graph/demoGraph";
import { TourButton } from "../tour/TourButton";
import { TourOverlays } from "../tour/TourOverlays";
import { tourStepTabs } from "../tour/tourSteps";
import { useUndoActions, useUndoHistory } from "../undo/useUndoHistory";
import { useActionRunner } from "../frame/actionRunner";
import { openOf, type AppTab } from "../frame/frameModel";
import { useFrameModel } from "../frame/useFrameModel";
import { BranchesTab } from "../views/branches/BranchesTab";
import { GitConsole } from "../views/console/GitConsole";
import { CommitGraphView } from "../views/graph/CommitGraphView";
import { IdentityCard } from "../views/identity/IdentityCard";
import { HunkStagingView } from "../views/staging/HunkStagingView";
import { StagingArea } from "../views/staging/StagingArea";
import { GitMissingScreen } from "../views/start/GitMissingScreen";
import { StartScreen } from "../views/start/StartScreen";
import { StashTab } from "../views/stashes/StashTab";
import { FrameDialogs, type FrameDialogHandlers } from "./FrameDialogs";
import { BranchStatus } from "./header/BranchStatus";
import { UndoIcon } from "./header/icons";
import { LearningModeSwitch } from "./header/LearningModeSwitch";
import { TabBar } from "./header/TabBar";
import { VersionBadge } from "./header/VersionBadge";
import { RepositoryView } from "./RepositoryView";
import { UpdateDialog } from "./update/UpdateDialog";
import { useUpdater } from "./update/useUpdater";
import { UndoCluster } from "./UndoCluster";
import { useFrameActions } from "./useFrameActions";
import { useFrameState } from "./useFrameState";
import { useRefresh, type ViewErrors } from "./useRefresh";
import { useRepoOpening } from "./useRepoOpening";
import { useRepoWatcher } from "./useRepoWatcher";

/** Runs a handler whose failures it has shown itself, for a view's callback that expects nothing back. */
function start<A extends unknown[]>(handler: (...args: A) => Promise<unknown>): (...args: A) => void {
  return (...args) => {
    void handler(...args);
  };
}

/** The query whose failure each tab shows above what it showed before. */
const TAB_QUERIES: Record<AppTab, keyof ViewErrors> = {
  graph: "graph",
  commit: "status",
  branches: "branches",
  stash: "stashes",
};

/** The start screen's lines while the open repository's views load, and when they could not be read. */
export const LOADING_TEXT = "reading the repository…";
export function readFailureText(error: string): string {
  return `couldn't read this repository: ${error}`;
}

export function App() {
  const store = useFrameModel();
  const { model, dispatch } = store;
  const state = useFrameState(store, tourStepTabs);
  const updater = useUpdater();
  const data = useRefresh({ store });
  const { refresh, pulseHead } = data;

  const history = useUndoHistory({ store });
  const runner = useActionRunner({ store, refresh, pulseHead, recordUndo: history.recordUndo });
  const undo = useUndoActions({ store, runner, history });
  const loadPreviewFiles = usePreviewFiles(store);
  const flow = { store, runner, loadPreviewFiles };
  const branchActions = useBranchActions(flow);
  const paused = usePausedOperation(flow);
  const stashEntries = useStashEntryActions(flow);
  const mergeRebase = useMergeRebaseFlow(flow);
  const revertReset = useRevertResetFlow(flow);

  const opening = useRepoOpening({
    store,
    setActiveTab: state.setActiveTab,
    setOpenFilePath: state.setOpenFilePath,
    refresh,
    reloadIdentity: state.reloadIdentity,
    offerTour: true,
  });

  const busyNow = useCallback(() => store.current().busy !== null, [store]);
  useRepoWatcher({ repo: model.repo, busy: busyNow, refreshRef: data.refreshRef, baselineRef: data.baselineRef });

  const actions = useFrameActions({
    store,
    runner,
    reloadStatus: data.reloadStatus,
    showError: data.showError,
    message: state.message,
    setMessage: state.setMessage,
    setActiveTab: state.setActiveTab,
  });

  const cancel = useCallback(() => dispatch({ type: "close" }), [dispatch]);
  const dialogHandlers = useMemo<FrameDialogHandlers>(
    () => ({
      cancel,
      confirmRevert: start(revertReset.confirmRevert),
      confirmMerge: start(mergeRebase.confirmMerge),
      confirmRebaseWarning: mergeRebase.confirmRebaseWarning,
      confirmRebasePlan: start(mergeRebase.confirmRebasePlan),
      setResetMode: revertReset.setResetMode,
      confirmResetWarning: revertReset.confirmResetWarning,
      confirmResetPicker: start(revertReset.confirmResetPicker),
      confirmResetDiscard: start(revertReset.confirmResetDiscard),
      confirmStash: start(actions.confirmStash),
      confirmDropStash: start(stashEntries.confirmDropStash),
      confirmForcePush: start(actions.confirmForcePush),
      confirmLeaveCommits: start(branchActions.confirmLeaveCommits),
      confirmUndo: start(undo.handleUndo),
      continuePaused: start(paused.handleContinuePausedOp),
      abortPaused: start(paused.handleAbortPausedOp),
      keepPausedChanges: paused.keepPausedChanges,
    }),
    [cancel, revertReset, mergeRebase, actions, stashEntries, undo, paused, branchActions],
  );

  const openPath = model.repo?.path ?? null;
  const viewRun = useMemo(() => (openPath === null ? null : runner.forView(openPath)), [runner, openPath]);

  const repo = model.repo;
  const busy = model.busy;
  // An undo entry's check only reads: the panel keeps the last action while it runs.
  const panelRunning = busy === "undoCheck" ? null : busy;
  if (state.gitAvailable === null) return null;
  if (!state.gitAvailable) return <GitMissingScreen onRetry={state.recheckGit} />;
  const updateDialog = (
    <UpdateDialog
      update={updater.update}
      dismissed={updater.dismissed}
      installing={updater.installing}
      error={updater.error}
      progress={updater.progress}
      onDismiss={updater.dismiss}
      onInstall={start(updater.install)}
    />
  );
  // The update dialog shows over the start screen too.
  const withUpdateDialog = (screen: ReactNode) => (
    <>
      {screen}
      {updateDialog}
    </>
  );
  if (repo === null) {
    return withUpdateDialog(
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
        onBrowse={start(opening.browseFolder)}
        onToggleManualInput={() => opening.setShowManualInput(!opening.showManualInput)}
        onPathInputChange={opening.setPathInput}
        onManualOpen={start(() => opening.openFolder(opening.pathInput.trim()))}
        onInitRemoteUrlChange={opening.setInitRemoteUrl}
        onInit={start(opening.initFolder)}
        onCancelInit={() => {
          opening.setNotGitFolderPath(null);
          opening.setInitRemoteUrl("");
        }}
        onToggleCloneInput={() => opening.setShowCloneInput(!opening.showCloneInput)}
        onCloneUrlChange={opening.setCloneUrl}
        onClone={start(opening.cloneFromUrl)}
      />,
    );
  }

  const repoPath = repo.path;
  const identityIncomplete = state.identity !== null && (!state.identity.name || !state.identity.email);
  const tourStep = openOf(model, "tour")?.step ?? null;
  const touring = tourStep !== null;

  let content: ReactNode;
  if (data.phase !== "ready" && !(touring && data.phase === "loading" && state.activeTab === "graph")) {
    // Nothing of the repository left shows under this one's name: its views wait for their first answer.
    content =
      data.phase === "failed" && data.error !== null ? (
        <div role="alert" style={failureStyle}>
          {readFailureText(data.error)}
        </div>
      ) : (
        <div role="status" style={loadingStyle}>
          {LOADING_TEXT}
        </div>
      );
  } else {
    switch (state.activeTab) {
      case "commit":
        content =
          state.openFilePath !== null ? (
            <HunkStagingView
              key={state.openFilePath}
              repoPath={repoPath}
              filePath={state.openFilePath}
              onBack={() => state.setOpenFilePath(null)}
              onChanged={() =>
                void data.reloadStatus(repoPath).catch((reason) => data.showError(repoPath, rejectionText(reason)))
              }
              reloadKey={data.files}
              run={viewRun ?? undefined}
            />
          ) : (
            <div data-tour="staging">
              {identityIncomplete && (
                <div style={identityBoxStyle}>
                  <IdentityCard repoPath={repoPath} onSaved={state.reloadIdentity} run={viewRun ?? undefined} />
                </div>
              )}
              <StagingArea
                files={data.files}
                onToggle={start(actions.toggleFileStaged)}
                onOpenFile={(file) => state.setOpenFilePath(file.path)}
                message={state.message}
                onMessageChange={state.setMessage}
                onCommit={start(actions.commitStaged)}
                busy={busy === "commit"}
              />
            </div>
          );
        break;
      case "branches":
        content = (
          <BranchesTab
            branches={data.branches}
            onSwitch={start(branchActions.handleSwitchBranch)}
            onCreate={start(branchActions.handleCreateBranch)}
            busy={busy !== null}
            onPickMergeTarget={start(mergeRebase.handlePickMergeTarget)}
            onPickRebaseTarget={start(mergeRebase.handlePickRebaseTarget)}
            mergeBusy={busy !== null}
            rebaseBusy={busy !== null}
            touring={touring}
          />
        );
        break;
      case "stash":
        content = (
          <StashTab
            stashes={data.stashes}
            busy={busy !== null}
            onApply={start(stashEntries.handleApplyStash)}
            onPop={start(stashEntries.handlePopStash)}
            onRequestDrop={stashEntries.requestDropStash}
          />
        );
        break;
      case "graph": {
        const showDemo = touring && data.graph.commits.length === 0;
        const shown = showDemo ? demoGraph : data.graph;
        content = (
          <div data-tour="graph" style={graphBoxStyle}>
            {shown.warning !== undefined && (
              <div role="status" style={graphWarningStyle}>
                {shown.warning}
              </div>
            )}
            <CommitGraphView
              graph={shown}
              pulseHash={data.pulseHash}
              hasMore={shown.hasMore}
              loadingMore={data.loadingMore}
              onLoadMore={start(data.loadMoreHistory)}
              onCommitAction={showDemo ? undefined : start(revertReset.handlePickCommitAction)}
            />
          </div>
        );
      }
    }
    // The tab's own query failed in the last refresh: it says why above what it showed before.
    const viewError = data.viewErrors[TAB_QUERIES[state.activeTab]];
    const notices = [data.error, viewError].filter((text): text is string => text !== null);
    if (data.phase === "ready" && notices.length > 0) {
      content = (
        <>
          {notices.map((text, i) => (
            <div key={i} role="alert" style={{ ...failureStyle, margin: "20px 20px 0" }}>
              {readFailureText(text)}
            </div>
          ))}
          {content}
        </>
      );
    }
  }

  const lastAction = model.lastAction;
  return (
    <RepositoryView
      name={repo.name}
      currentBranch={repo.currentBranch}
      versionBadge={
        <VersionBadge
          hasUpdate={updater.update !== null}
          checking={updater.checking}
          upToDateFlash={updater.upToDateFlash}
          error={updater.update !== null ? null : updater.error}
          feedSet={updater.feedSet}
          onCheck={start(updater.checkNow)}
          onReopen={updater.reopen}
        />
      }
      branchStatus={
        data.phase === "ready" ? (
          <BranchStatus branch={data.branches.find((b) => b.isCurrent) ?? null} changedFiles={data.files.length} />
        ) : undefined
      }
      learningModeSwitch={<LearningModeSwitch value={state.learningMode} onChange={state.setLearningMode} />}
      tourButton={<TourButton onClick={() => state.goToTourStep(0)} />}
      tabBar={<TabBar active={state.activeTab} onChange={state.setActiveTab} />}
      overlays={
        <>
          <TourOverlays
            welcomeOpen={model.open?.kind === "welcome"}
            setWelcomeOpen={(open) =>
              dispatch(open ? { type: "open", dialog: { kind: "welcome" } } : { type: "close", kind: "welcome" })
            }
            tourStep={tourStep}
            setTourStep={(step) =>
              step === null ? dispatch({ type: "close", kind: "tour" }) : state.goToTourStep(step)
            }
            goToTourStep={state.goToTourStep}
          />
          {updateDialog}
        </>
      }
      undoCluster={
        <UndoCluster
          history={history.undoHistory}
          lastUndo={history.lastUndo}
          touring={touring}
          busy={busy !== null}
          listOpen={history.undoHistoryOpen}
          setListOpen={history.setUndoHistoryOpen}
          clusterRef={history.undoHistoryRef}
          onPick={start(undo.pickUndo)}
          icon={<UndoIcon />}
        />
      }
      onSwitchRepo={() => dispatch({ type: "leave" })}
      sidebar={
        <CommandsSidebar
          onRun={start(actions.runCommand)}
          onOpenCommit={() => state.setActiveTab("commit")}
          commitOpen={state.activeTab === "commit"}
          busy={busy}
          learningMode={state.learningMode}
        />
      }
      content={content}
      contentKey={state.activeTab}
      panel={
        // With learning mode off the panel stays away, except to show a failure: that is never kept from the user.
        state.learningMode || (lastAction?.isError === true && panelRunning === null) ? (
          <ExplanationPanel
            details={lastAction}
            running={panelRunning}
            runningLabel={
              busy === "rebase" && model.rebaseProgress !== null
                ? rebaseProgressText(model.rebaseProgress.current, model.rebaseProgress.total)
                : null
            }
          />
        ) : undefined
      }
      console={<GitConsole repoPath={repoPath} onRan={() => void refresh(repoPath)} run={viewRun ?? undefined} />}
      dialogs={
        <FrameDialogs
          open={model.open}
          busy={busy}
          previewFiles={model.preview.files}
          previewFilesLoading={model.preview.loading}
          repoPath={repoPath}
          files={data.files}
          undoConfirmation={history.undoConfirmation}
          on={dialogHandlers}
        />
      }
    />
  );
}

const identityBoxStyle: CSSProperties = { padding: "20px 20px 0" };

const graphBoxStyle: CSSProperties = { padding: 20 };

const loadingStyle: CSSProperties = { padding: 20, fontSize: 13, color: "var(--text-muted)" };

const failureStyle: CSSProperties = {
  margin: 20,
  padding: "10px 12px",
  borderRadius: 8,
  fontSize: 13,
  lineHeight: 1.5,
  color: "var(--danger)",
  background: "color-mix(in srgb, var(--danger) 12%, transparent)",
  border: "1px solid color-mix(in srgb, var(--danger) 35%, transparent)",
  overflowWrap: "anywhere",
};

/** The graph's note of refs it leaves out: a warning, not a failure; the graph below it is whole otherwise. */
const graphWarningStyle: CSSProperties = {
  marginBottom: 12,
  padding: "8px 12px",
  borderRadius: 8,
  fontSize: 12.5,
  lineHeight: 1.5,
  color: "var(--text-primary)",
  background: "color-mix(in srgb, var(--accent) 10%, transparent)",
  border: "1px solid color-mix(in srgb, var(--accent) 35%, transparent)",
  overflowWrap: "anywhere",
};
