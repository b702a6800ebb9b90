// The confirm dialog, the frame all dialogs share, and the widgets that preview what an action will move.
export { CommitMovePreview, type CommitMovePreviewProps } from "./CommitMovePreview";
export { ConfirmModal, type ConfirmModalProps } from "./ConfirmModal";
export { DialogFrame, riskyButtonStyle, secondaryButtonStyle, type DialogFrameProps } from "./DialogFrame";
export { FILE_CHANGE_GROUPS, FileChangesPreview, type FileChangesPreviewProps } from "./FileChangesPreview";
export { PreviewTabs, type PreviewTabsProps } from "./PreviewTabs";
export { truncateText } from "./truncateText";
