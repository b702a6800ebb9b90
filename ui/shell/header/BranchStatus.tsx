// Where the current branch stands: against its upstream (in sync, ahead, behind, or not pushed anywhere) and
// against its last commit (clean, or how many files changed).
import type { CSSProperties } from "react";
import type { BranchInfo } from "../../commands/records";
import { StatusChip, type StatusChipProps } from "./StatusChip";

export interface BranchStatusProps {
  /** The current branch's record; none draws nothing. */
  branch: BranchInfo | null;
  /** The number of entries of the working-tree status. */
  changedFiles: number;
}

const plural = (n: number) => (n === 1 ? "" : "s");

/** The chips for a branch, in the order they are drawn. */
export function branchChips(branch: BranchInfo, changedFiles: number): StatusChipProps[] {
  const chips: StatusChipProps[] = [];
  const upstream = branch.upstream;
  if (upstream === null || upstream === "") {
    chips.push({ label: "no upstream", title: "this branch hasn't been pushed anywhere yet", muted: true });
  } else if (branch.upstreamGone) {
    // Nothing to count against: 0 and 0 here say nothing about being in sync.
    chips.push({
      label: "upstream gone",
      title: `${upstream} no longer exists on the remote: it was deleted there. push to publish this branch again`,
      muted: true,
    });
  } else {
    if (branch.ahead === 0 && branch.behind === 0) {
      chips.push({ label: "up to date", title: `in sync with ${upstream}` });
    }
    if (branch.ahead > 0) {
      chips.push({
        label: `↑${branch.ahead}`,
        title: `${branch.ahead} commit${plural(branch.ahead)} not pushed to ${upstream} yet`,
      });
    }
    if (branch.behind > 0) {
      chips.push({
        label: `↓${branch.behind}`,
        title: `${branch.behind} commit${plural(branch.behind)} on ${upstream} you don't have yet, pull to catch up`,
      });
    }
  }
  if (changedFiles === 0) {
    chips.push({
      label: "clean",
      title: "working directory matches the last commit, nothing to commit",
      dotColor: "var(--lane-3)",
    });
  } else {
    chips.push({
      label: `${changedFiles} uncommitted`,
      title: `${changedFiles} file${plural(changedFiles)} changed since the last commit`,
      dotColor: "var(--lane-2)",
    });
  }
  return chips;
}

export function BranchStatus({ branch, changedFiles }: BranchStatusProps) {
  if (branch === null) return null;
  return (
    <div data-tour="branch-status" style={rowStyle}>
      {branchChips(branch, changedFiles).map((chip) => (
        <StatusChip key={chip.label} {...chip} />
      ))}
    </div>
  );
}

const rowStyle: CSSProperties = { display: "flex", alignItems: "center", gap: 6 };
