// The confirm dialog, the frame all dialogs share, the widgets that preview what an action will move, the
// stash dialog and the conflict-marker example.
export { CommitMovePreview, type CommitMovePreviewProps } from "./CommitMovePreview";
export { ConfirmModal, type ConfirmModalProps } from "./ConfirmModal";
export {
  CONFLICT_EXAMPLE_CAPTIONS,
  CONFLICT_EXAMPLE_STEP_MS,
  CONFLICT_EXAMPLE_VIEWS,
  ConflictMarkerExample,
  ConflictSideBadge,
} from "./ConflictMarkerExample";
export { DialogFrame, riskyButtonStyle, secondaryButtonStyle, type DialogFrameProps } from "./DialogFrame";
export { FILE_CHANGE_GROUPS, FileChangesPreview, type FileChangesPreviewProps } from "./FileChangesPreview";
export { PreviewTabs, type PreviewTabsProps } from "./PreviewTabs";
export { StashDialog, type StashDialogProps } from "./StashDialog";
export { truncateText } from "./truncateText";
