// The graph tab's view and what it hands on when the user picks a reset or a revert.
export { CommitGraphView, type CommitGraphViewProps } from "./CommitGraphView";
export { AFFECTED_PREVIEW_LIMIT, type CommitAction, type CommitActionContext, type CommitRef } from "./commitAction";
export { laneColor } from "./graphModel";
