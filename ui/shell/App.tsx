// The application frame: it owns every piece of page state that more than one view needs, composes the hooks
// that act on it and decides what the window shows: nothing while git's availability is being checked, the
// git-missing screen, the start screen, or the open repository's view.
import { useCallback, useRef, type CSSProperties, type ReactNode } from "react";
import { ExplanationPanel } from "../commands/explain/ExplanationPanel";
import {
  buildExplanation,
  rebaseProgressText,
  type ActionKind,
  type ExplanationRecord,
} from "../commands/explain/catalogue";
import type { FrameServices } from "../commands/flows/frameServices";
import { useBranchActions } from "../commands/flows/useBranchActions";
import { useMergeRebaseFlow } from "../commands/flows/useMergeRebaseFlow";
import { usePausedOperation } from "../commands/flows/usePausedOperation";
import { usePreviewFiles } from "../commands/flows/usePreviewFiles";
import { useRevertResetFlow } from "../commands/flows/useRevertResetFlow";
import { useStashEntryActions } from "../commands/flows/useStashEntryActions";
import type { GitResult } from "../commands/records";
import { CommandsSidebar } from "../commands/sidebar/CommandsSidebar";
import { demoGraph } from "../commands/tour/demoGraph";
import { TourButton } from "../commands/tour/TourButton";
import { TourOverlays } from "../commands/tour/TourOverlays";
import { tourStepTabs } from "../commands/tour/tourSteps";
import { useUndoHistory } from "../commands/undo/useUndoHistory";
import { GitConsole } from "../views/console/GitConsole";
import { BranchesTab } from "../views/branches/BranchesTab";
import { ConflictDialog, ResetDialog, StashDialog } from "../views/dialogs";
import { CommitGraphView } from "../views/graph/CommitGraphView";
import { IdentityCard } from "../views/identity/IdentityCard";
import { HunkStagingView } from "../views/staging/HunkStagingView";
import { StagingArea } from "../views/staging/StagingArea";
import { GitMissingScreen } from "../views/start/GitMissingScreen";
import { StartScreen } from "../views/start/StartScreen";
import { StashTab } from "../views/stashes/StashTab";
import { FrameDialogs } from "./FrameDialogs";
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
  const state = useFrameState<ExplanationRecord>(tourStepTabs);
  const updater = useUpdater();
  const { repo, setRepo, repoPathRef, busy, setBusy, setLastAction, setForcePushOffer } = state;
  const data = useRefresh({ repo, setRepo, repoPathRef });
  const { refresh, pulseHead } = data;

  const applyResult = useCallback(
    (kind: ActionKind, result: GitResult) => {
      const record = buildExplanation(kind, result);
      setLastAction(record);
      return record;
    },
    [setLastAction],
  );

  const preview = usePreviewFiles();
  const { loadPreviewFiles, setPreviewFiles } = preview;
  // A push undo whose revert stops on conflicts hands it to the paused operation, which is made below.
  const setPausedOpRef = useRef<FrameServices["setPausedOp"]>(() => {});
  const setUndoPausedOp = useCallback<FrameServices["setPausedOp"]>((op) => setPausedOpRef.current(op), []);
  const undo = useUndoHistory({ repo, setBusy, applyResult, refresh, pulseHead, setPausedOp: setUndoPausedOp });
  const { recordUndo } = undo;
  const actionServices = { repo, setBusy, applyResult, refresh, pulseHead, recordUndo, setLastAction };
  const branchActions = useBranchActions(actionServices);
  const paused = usePausedOperation(actionServices);
  const { setPausedOp } = paused;
  setPausedOpRef.current = setPausedOp;
  const stashEntries = useStashEntryActions(actionServices);
  const flowServices: FrameServices = { ...actionServices, setPausedOp, loadPreviewFiles, setPreviewFiles };
  const mergeRebase = useMergeRebaseFlow(flowServices);
  const revertReset = useRevertResetFlow(flowServices);

  const { setMergeConfirm, setRebaseFlow, setRebaseProgress } = mergeRebase;
  const { setResetFlow } = revertReset;
  const { setDropStashTarget } = stashEntries;
  const clearFlows = useCallback(() => {
    setMergeConfirm(null);
    setRebaseFlow(null);
    setRebaseProgress(null);
    setPausedOp(null);
    setResetFlow(null);
    setPreviewFiles(null);
    setDropStashTarget(null);
    setForcePushOffer(null);
  }, [
    setMergeConfirm,
    setRebaseFlow,
    setRebaseProgress,
    setPausedOp,
    setResetFlow,
    setPreviewFiles,
    setDropStashTarget,
    setForcePushOffer,
  ]);

  const opening = useRepoOpening({
    setRepo,
    repoPathRef,
    setGraphLimit: data.setGraphLimit,
    setActiveTab: state.setActiveTab,
    setOpenFilePath: state.setOpenFilePath,
    clearFlows,
    refresh,
    setIdentity: state.setIdentity,
    setWelcomeOpen: state.setWelcomeOpen,
    offerTour: true,
  });

  useRepoWatcher({ repo, busyRef: state.busyRef, refreshRef: data.refreshRef, baselineRef: data.baselineRef });

  const actions = useFrameActions({
    repo,
    repoPathRef,
    setBusy,
    applyResult,
    setLastAction,
    refresh,
    reloadStatus: data.reloadStatus,
    pulseHead,
    recordUndo,
    setPausedOp,
    message: state.message,
    setMessage: state.setMessage,
    setActiveTab: state.setActiveTab,
    setStashDialogOpen: state.setStashDialogOpen,
    setForcePushOffer,
  });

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
      onInstall={quietly(updater.install)}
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
      />,
    );
  }

  const repoPath = repo.path;
  const identityIncomplete = state.identity !== null && (!state.identity.name || !state.identity.email);

  const touring = state.tourStep !== null;
  let content: ReactNode;
  switch (state.activeTab) {
    case "commit":
      content =
        state.openFilePath !== null ? (
          <HunkStagingView
            key={state.openFilePath}
            repoPath={repoPath}
            filePath={state.openFilePath}
            onBack={() => state.setOpenFilePath(null)}
            onChanged={() => void data.reloadStatus(repoPath).catch(() => {})}
            reloadKey={data.files}
          />
        ) : (
          <div data-tour="staging">
            {identityIncomplete && (
              <div style={identityBoxStyle}>
                <IdentityCard repoPath={repoPath} onSaved={state.reloadIdentity} />
              </div>
            )}
            <StagingArea
              files={data.files}
              onToggle={quietly(actions.toggleFileStaged)}
              onOpenFile={(file) => state.setOpenFilePath(file.path)}
              message={state.message}
              onMessageChange={state.setMessage}
              onCommit={quietly(actions.commitStaged)}
              busy={busy === "commit"}
            />
          </div>
        );
      break;
    case "branches":
      content = (
        <BranchesTab
          branches={data.branches}
          onSwitch={quietly(branchActions.handleSwitchBranch)}
          onCreate={quietly(branchActions.handleCreateBranch)}
          busy={busy !== null}
          onPickMergeTarget={quietly(mergeRebase.handlePickMergeTarget)}
          onPickRebaseTarget={quietly(mergeRebase.handlePickRebaseTarget)}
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
          onApply={quietly(stashEntries.handleApplyStash)}
          onPop={quietly(stashEntries.handlePopStash)}
          onRequestDrop={setDropStashTarget}
        />
      );
      break;
    default: {
      const showDemo = touring && data.graph.commits.length === 0;
      const shown = showDemo ? demoGraph : data.graph;
      content = (
        <div data-tour="graph" style={graphBoxStyle}>
          <CommitGraphView
            graph={shown}
            pulseHash={data.pulseHash}
            hasMore={shown.hasMore}
            loadingMore={data.loadingMore}
            onLoadMore={quietly(data.loadMoreHistory)}
            onCommitAction={showDemo ? undefined : quietly(revertReset.handlePickCommitAction)}
          />
        </div>
      );
    }
  }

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
          onCheck={quietly(updater.checkNow)}
          onReopen={updater.reopen}
        />
      }
      branchStatus={
        <BranchStatus branch={data.branches.find((b) => b.isCurrent) ?? null} changedFiles={data.files.length} />
      }
      learningModeSwitch={<LearningModeSwitch value={state.learningMode} onChange={state.setLearningMode} />}
      tourButton={<TourButton onClick={() => state.goToTourStep(0)} />}
      tabBar={<TabBar active={state.activeTab} onChange={state.setActiveTab} />}
      overlays={
        <>
          <TourOverlays
            welcomeOpen={state.welcomeOpen}
            setWelcomeOpen={state.setWelcomeOpen}
            tourStep={state.tourStep}
            setTourStep={state.setTourStep}
            goToTourStep={state.goToTourStep}
          />
          {updateDialog}
        </>
      }
      undoCluster={
        <UndoCluster
          history={undo.undoHistory}
          lastUndo={undo.lastUndo}
          touring={touring}
          busy={busy !== null}
          listOpen={undo.undoHistoryOpen}
          setListOpen={undo.setUndoHistoryOpen}
          clusterRef={undo.undoHistoryRef}
          onPick={(id) => void undo.pickUndo(id).catch(() => {})}
          icon={<UndoIcon />}
        />
      }
      onSwitchRepo={() => setRepo(null)}
      sidebar={
        <CommandsSidebar
          onRun={quietly(actions.runCommand)}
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
        state.learningMode || (state.lastAction?.isError === true && busy === null) ? (
          <ExplanationPanel
            details={state.lastAction}
            running={busy}
            runningLabel={
              busy === "rebase" && mergeRebase.rebaseProgress !== null
                ? rebaseProgressText(mergeRebase.rebaseProgress.current, mergeRebase.rebaseProgress.total)
                : null
            }
          />
        ) : undefined
      }
      console={<GitConsole repoPath={repoPath} onRan={() => void refresh(repoPath).catch(() => {})} />}
      dialogs={
        <FrameDialogs
          busy={busy}
          previewFiles={preview.previewFiles}
          previewFilesLoading={preview.previewFilesLoading}
          revertTarget={revertReset.revertTarget}
          onConfirmRevert={quietly(revertReset.confirmRevert)}
          onCancelRevert={() => {
            revertReset.setRevertTarget(null);
            setPreviewFiles(null);
          }}
          undoConfirming={undo.undoConfirming}
          undoCheck={undo.undoCheck}
          onConfirmUndo={(id) => void undo.handleUndo(id).catch(() => {})}
          onCancelUndo={undo.cancelUndo}
          mergeConfirm={mergeRebase.mergeConfirm}
          onConfirmMerge={quietly(mergeRebase.confirmMerge)}
          onCancelMerge={() => {
            setMergeConfirm(null);
            setPreviewFiles(null);
          }}
          rebaseFlow={mergeRebase.rebaseFlow}
          onConfirmRebaseWarning={mergeRebase.confirmRebaseWarning}
          onConfirmRebasePlan={quietly(mergeRebase.confirmRebasePlan)}
          onCancelRebase={() => {
            setRebaseFlow(null);
            setPreviewFiles(null);
          }}
          resetDialog={
            revertReset.resetFlow !== null && (
              <ResetDialog
                key="reset"
                context={revertReset.resetFlow.context}
                hasUncommittedChanges={revertReset.resetFlow.preflight.hasUncommittedChanges}
                step={revertReset.resetFlow.step}
                mode={revertReset.resetFlow.mode}
                previewFiles={preview.previewFiles}
                previewFilesLoading={preview.previewFilesLoading}
                onModeChange={(mode) => setResetFlow((flow) => (flow === null ? null : { ...flow, mode }))}
                onConfirmWarning={revertReset.confirmResetWarning}
                onConfirmPicker={revertReset.confirmResetPicker}
                onConfirmDiscard={revertReset.confirmResetDiscard}
                onCancel={() => {
                  setResetFlow(null);
                  setPreviewFiles(null);
                }}
                busy={busy === "reset"}
              />
            )
          }
          stashDialog={
            state.stashDialogOpen && (
              <StashDialog
                key="stash"
                files={data.files}
                busy={busy === "stash"}
                onCancel={() => state.setStashDialogOpen(false)}
                onConfirm={quietly(actions.confirmStash)}
              />
            )
          }
          dropStashTarget={stashEntries.dropStashTarget}
          onConfirmDropStash={quietly(stashEntries.confirmDropStash)}
          onCancelDropStash={() => setDropStashTarget(null)}
          forcePushOffer={state.forcePushOffer}
          onConfirmForcePush={quietly(actions.confirmForcePush)}
          onCancelForcePush={() => setForcePushOffer(null)}
          conflictDialog={
            paused.pausedOp !== null && (
              <ConflictDialog
                key="conflict"
                repoPath={repoPath}
                kind={paused.pausedOp.kind}
                target={paused.pausedOp.target}
                onContinue={quietly(paused.handleContinuePausedOp)}
                onAbort={quietly(paused.handleAbortPausedOp)}
                abortChanges={paused.abortChanges}
                onKeepChanges={paused.keepPausedChanges}
                busy={busy === "conflictContinue" || busy === "conflictAbort"}
              />
            )
          }
        />
      }
    />
  );
}

const identityBoxStyle: CSSProperties = { padding: "20px 20px 0" };

const graphBoxStyle: CSSProperties = { padding: 20 };
