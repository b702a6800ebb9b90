// What every action hook takes from the frame: the frame model it reads and dispatches to, the runner its
// actions run through, and the preview loader of the confirmations that list files.
import type { ActionRunner } from "../frame/actionRunner";
import type { FrameStore } from "../frame/useFrameModel";
import type { LoadPreviewFiles } from "./usePreviewFiles";

export interface FlowServices {
  store: FrameStore;
  runner: ActionRunner;
  loadPreviewFiles: LoadPreviewFiles;
}
