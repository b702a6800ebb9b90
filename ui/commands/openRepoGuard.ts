// Answers come back after the user may have opened another repository. The hooks check with this guard that
// the repository an action ran in is still the open one before they store anything from its answer.
import { useCallback, useRef } from "react";
import type { RepoInfo } from "./records";

/**
 * A stable function telling whether `path` is the path of the repository open at this moment (the repository
 * of the newest render, not of the render that created the caller).
 */
export function useIsOpenRepo(repo: RepoInfo | null): (path: string) => boolean {
  const openPath = useRef<string | null>(null);
  openPath.current = repo?.path ?? null;
  return useCallback((path: string) => openPath.current === path, []);
}
