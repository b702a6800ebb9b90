import { backendApi } from "../backendApi";
import type { RebasePosition } from "../explain/catalogue";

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

/**
 * Where a rebase that stopped stands: commit `current` of `total`, so its explanation can say so. None when no
 * rebase is under way or its status cannot be read.
 */
export async function pausedRebasePosition(repoPath: string): Promise<RebasePosition | undefined> {
  try {
    const status = await backendApi.rebaseStatus(repoPath);
    return status.inProgress && status.total > 0 ? { current: status.current, total: status.total } : undefined;
  } catch {
    return undefined;
  }
}
