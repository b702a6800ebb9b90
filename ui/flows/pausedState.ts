// What the page asks git about an operation that stopped: whether it is still in progress, where a rebase
// stands, and what a merge a pull paused would bring in.
import { backendApi } from "../commands/backendApi";
import type { RebasePosition } from "../explain/catalogue";
import type { GitResult, GitResultData } from "../commands/records";
import type { PausedKind } from "../frame/frameModel";

/** The file git keeps while a merge or a revert waits to be continued. */
const PAUSE_MARKER: Record<Exclude<PausedKind, "rebase">, string> = {
  merge: "MERGE_HEAD",
  revert: "REVERT_HEAD",
};

/**
 * Whether the repository is still inside an operation of `kind`. Git can refuse to go on for reasons other than
 * conflicts (an untracked file in the way, a pre-commit hook, commit signing) and answer a plain failure while
 * the operation stays in progress; the paused operation must then stay set, or the window would offer no way to
 * continue or abort it. A question that fails counts as no operation under way.
 */
export async function stillInProgress(repoPath: string, kind: PausedKind): Promise<boolean> {
  try {
    if (kind === "rebase") return (await backendApi.rebaseStatus(repoPath)).inProgress;
    const answer = await backendApi.runRawCommand(repoPath, `rev-parse -q --verify ${PAUSE_MARKER[kind]}`);
    return answer.success;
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

/**
 * What the merge a pull paused on brings in: its branch and the number of commits of `target` it combines, as
 * the merge preview counts them while HEAD is still where it was. Only the branch when the preview can't say.
 */
export async function pausedMergeContext(
  repoPath: string,
  target: string,
  branch: unknown,
): Promise<Pick<GitResultData, "branch" | "commits">> {
  const context: Pick<GitResultData, "branch" | "commits"> = typeof branch === "string" ? { branch } : {};
  try {
    const preview = await backendApi.mergePreview(repoPath, target);
    return { branch: preview.currentBranch, commits: preview.commits };
  } catch {
    return context;
  }
}

/** Why git stopped without conflicts, in its own words. */
export function stopReasonOf(result: GitResult): string {
  return result.rawStderr?.trim() || "git didn't say why it stopped.";
}

/**
 * What a revert of the commits `from`..`to` that stopped brings back, for its continue to say: its branch and the
 * number of commits in the range. Only the branch when the range is unknown or can't be counted.
 */
export async function pausedRevertContext(
  repoPath: string,
  from: string,
  to: string | undefined,
  branch: unknown,
): Promise<Pick<GitResultData, "branch" | "commits"> | undefined> {
  const context = typeof branch === "string" ? { branch } : undefined;
  if (to === undefined) return context;
  try {
    const answer = await backendApi.runRawCommand(repoPath, `rev-list --count --end-of-options ${from}..${to}`);
    const commits = Number.parseInt(answer.stdout.trim(), 10);
    return answer.success && Number.isFinite(commits) ? { ...context, commits } : context;
  } catch {
    return context;
  }
}
