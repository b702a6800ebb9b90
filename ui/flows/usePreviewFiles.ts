// The files an operation would change, listed in its confirmation. They live in the frame model beside the
// dialog that lists them: each load is numbered there, only the newest load's answer is kept, and closing the
// dialog forgets them, so a slow answer for an earlier dialog never shows in a later one.
import { useCallback } from "react";
import { backendApi } from "../commands/backendApi";
import type { NameStatus } from "../commands/records";
import type { FrameStore } from "../frame/useFrameModel";

/** Lists the files changed in `range` of `repoPath`; an unreadable range lists none. */
export type LoadPreviewFiles = (repoPath: string, range: string) => Promise<void>;

export function usePreviewFiles({
  dispatch,
  current,
  isOpen,
}: Pick<FrameStore, "dispatch" | "current" | "isOpen">): LoadPreviewFiles {
  return useCallback(
    async (repoPath: string, range: string) => {
      const load = current().preview.load + 1;
      dispatch({ type: "previewLoading", load });
      let files: NameStatus[];
      try {
        files = await backendApi.diffNameStatus(repoPath, range);
      } catch {
        files = [];
      }
      if (isOpen(repoPath)) dispatch({ type: "previewLoaded", load, files });
    },
    [dispatch, current, isOpen],
  );
}
