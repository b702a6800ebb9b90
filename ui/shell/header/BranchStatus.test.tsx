import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { BranchInfo } from "../../commands/records";
import { BranchStatus } from "./BranchStatus";

function branch(upstream: string | null, ahead = 0, behind = 0, upstreamGone = false): BranchInfo {
  return { name: "main", isCurrent: true, upstream, ahead, behind, upstreamGone };
}

/** Each chip drawn, as its label and its hover text. */
function chips(container: HTMLElement) {
  return Array.from(container.querySelectorAll("[data-tour='branch-status'] > span")).map((chip) => [
    chip.textContent,
    chip.getAttribute("title"),
  ]);
}

const clean = ["clean", "working directory matches the last commit, nothing to commit"];

describe("BranchStatus", () => {
  it.each<[string, BranchInfo, number, string[][]]>([
    ["in sync", branch("origin/main"), 0, [["up to date", "in sync with origin/main"], clean]],
    [
      "one ahead",
      branch("origin/main", 1, 0),
      1,
      [
        ["↑1", "1 commit not pushed to origin/main yet"],
        ["1 uncommitted", "1 file changed since the last commit"],
      ],
    ],
    [
      "ahead and behind",
      branch("origin/main", 2, 3),
      4,
      [
        ["↑2", "2 commits not pushed to origin/main yet"],
        ["↓3", "3 commits on origin/main you don't have yet, pull to catch up"],
        ["4 uncommitted", "4 files changed since the last commit"],
      ],
    ],
    [
      "one behind",
      branch("upstream/dev", 0, 1),
      0,
      [["↓1", "1 commit on upstream/dev you don't have yet, pull to catch up"], clean],
    ],
    ["no upstream", branch(null), 0, [["no upstream", "this branch hasn't been pushed anywhere yet"], clean]],
    // Deleted on the remote: 0 and 0 count nothing, so it is not "up to date".
    [
      "tracking a gone upstream",
      branch("origin/old", 0, 0, true),
      0,
      [
        [
          "upstream gone",
          "origin/old no longer exists on the remote: it was deleted there. push to publish this branch again",
        ],
        clean,
      ],
    ],
    // Counts without an upstream mean nothing: only the muted chip.
    ["an empty upstream", branch("", 2, 0), 0, [["no upstream", "this branch hasn't been pushed anywhere yet"], clean]],
  ])("draws the chips of a branch that is %s", (_label, record, changed, expected) => {
    const { container } = render(<BranchStatus branch={record} changedFiles={changed} />);
    expect(chips(container)).toEqual(expected);
  });

  it("mutes only the no-upstream chip and colours the changes chip's dot by the state", () => {
    const { rerender } = render(<BranchStatus branch={branch(null)} changedFiles={0} />);
    expect(screen.getByText("no upstream")).toHaveStyle({ color: "var(--text-muted)" });
    expect(screen.getByText("clean")).toHaveStyle({ color: "var(--text-secondary)" });
    expect(screen.getByText("clean").firstElementChild).toHaveStyle({ background: "var(--lane-3)" });
    rerender(<BranchStatus branch={branch(null)} changedFiles={2} />);
    expect(screen.getByText("2 uncommitted").firstElementChild).toHaveStyle({ background: "var(--lane-2)" });
  });

  it("draws nothing at all without a current branch", () => {
    const { container } = render(<BranchStatus branch={null} changedFiles={3} />);
    expect(container).toBeEmptyDOMElement();
  });

  it("shows a remote's name as text", () => {
    const { container } = render(<BranchStatus branch={branch("<b>o</b>/main")} changedFiles={0} />);
    expect(container.querySelector("b")).toBeNull();
    expect(screen.getByText("up to date")).toHaveAttribute("title", "in sync with <b>o</b>/main");
  });
});
