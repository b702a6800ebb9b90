// Small helpers over graph commits that several views share.
import type { GraphCommit } from "../../commands/records";

/** The short form of a hash shown beside commits: its first seven characters. */
export function shortHash(hash: string): string {
  return hash.slice(0, 7);
}

/**
 * True for the commit HEAD points at: one of its decorations is "HEAD" (a detached HEAD) or names the branch
 * HEAD is on ("HEAD -> main").
 */
export function isHeadCommit(commit: Pick<GraphCommit, "refs">): boolean {
  return commit.refs.some((ref) => ref === "HEAD" || ref.startsWith("HEAD -> "));
}
