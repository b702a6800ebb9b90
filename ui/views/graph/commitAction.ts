// What the commit graph hands on when the user picks "reset to here" or "revert to here" on a commit: the
// action, and how far it reaches inside the loaded window. The reset dialog, the revert confirmation and the
// preview widgets read it.

export type CommitAction = "reset" | "revert";

export interface CommitRef {
  /** Full hash. */
  hash: string;
  /** Subject line. */
  message: string;
}

export interface CommitActionContext {
  /** The commit that was clicked. */
  target: CommitRef;
  /** The first loaded commit that HEAD points at. */
  head: CommitRef;
  /** Loaded commits reachable from HEAD (HEAD included) but not from the target: the ones the action moves past. */
  commits: number;
  /** The first `AFFECTED_PREVIEW_LIMIT` of those, newest first. */
  affected: CommitRef[];
  /** How many of those are not listed in `affected`; never below 0. */
  affectedMore: number;
}

/** Commits a context lists by name. */
export const AFFECTED_PREVIEW_LIMIT = 5;
