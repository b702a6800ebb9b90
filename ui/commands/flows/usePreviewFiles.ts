// The files an operation would change, listed in its confirmation. Each load is the newest request; only the
// newest request's answer is kept, so a slow answer for an earlier dialog never replaces a later one.
import { useCallback, useRef, useState } from "react";
import { backendApi } from "../backendApi";
import type { NameStatus } from "../records";

export interface PreviewFiles {
  /** Null at first, while a load runs and when cleared. */
  previewFiles: NameStatus[] | null;
  previewFilesLoading: boolean;
  /** Lists the files changed in `range`; an unreadable range lists none. */
  loadPreviewFiles: (repoPath: string, range: string) => Promise<void>;
  /** Sets the list directly; a load under way is not cancelled. */
  setPreviewFiles: (files: NameStatus[] | null) => void;
}

export function usePreviewFiles(): PreviewFiles {
  const [previewFiles, setPreviewFiles] = useState<NameStatus[] | null>(null);
  const [previewFilesLoading, setPreviewFilesLoading] = useState(false);
  const latestLoad = useRef(0);

  const loadPreviewFiles = useCallback(async (repoPath: string, range: string) => {
    const load = ++latestLoad.current;
    setPreviewFiles(null);
    setPreviewFilesLoading(true);
    let files: NameStatus[];
    try {
      files = await backendApi.diffNameStatus(repoPath, range);
    } catch {
      files = [];
    }
    if (load !== latestLoad.current) return;
    setPreviewFiles(files);
    setPreviewFilesLoading(false);
  }, []);

  return { previewFiles, previewFilesLoading, loadPreviewFiles, setPreviewFiles };
}
