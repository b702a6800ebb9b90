import { backendApi } from "../backendApi";

/**
 * Whether the repository is still inside a rebase. Git can stop a rebase for reasons other than conflicts (an
 * untracked file in the way) and answer a plain failure while the rebase stays in progress; the paused
 * operation must then stay set, or the window would offer no way to continue or abort it. A status request
 * that fails counts as no rebase.
 */
export async function rebaseStillInProgress(repoPath: string): Promise<boolean> {
  try {
    return (await backendApi.rebaseStatus(repoPath)).inProgress;
  } catch {
    return false;
  }
}
