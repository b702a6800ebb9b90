import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { MergePreview } from "../commands/records";
import { FrameDialogs, revertConfirmLabel, type FrameDialogsProps } from "./FrameDialogs";

function props(overrides: Partial<FrameDialogsProps>): FrameDialogsProps {
  return {
    busy: null,
    previewFiles: null,
    previewFilesLoading: false,
    revertTarget: null,
    onConfirmRevert: vi.fn(),
    onCancelRevert: vi.fn(),
    undoConfirming: null,
    onConfirmUndo: vi.fn(),
    onCancelUndo: vi.fn(),
    mergeConfirm: null,
    onConfirmMerge: vi.fn(),
    onCancelMerge: vi.fn(),
    rebaseFlow: null,
    onConfirmRebaseWarning: vi.fn(),
    onConfirmRebasePlan: vi.fn(),
    onCancelRebase: vi.fn(),
    dropStashTarget: null,
    onConfirmDropStash: vi.fn(),
    onCancelDropStash: vi.fn(),
    forcePushOffer: null,
    onConfirmForcePush: vi.fn(),
    onCancelForcePush: vi.fn(),
    ...overrides,
  };
}

const preview = (outcome: MergePreview["outcome"]): MergePreview => ({
  outcome,
  commits: 2,
  files: ["a.txt"],
  currentBranch: "main",
});

describe("the frame's confirmations", () => {
  it.each([
    [0, "revert 0 commits"],
    [1, "revert 1 commit"],
    [2, "revert 2 commits"],
  ])("labels a revert of %i commits %j", (n, label) => {
    expect(revertConfirmLabel(n)).toBe(label);
  });

  it("names the remote twice in the force-push offer and closes through its own handlers", async () => {
    const p = props({ forcePushOffer: { remote: "origin" } });
    render(<FrameDialogs {...p} />);
    expect(screen.getByText("force push instead?")).toBeInTheDocument();
    expect(
      screen.getByText(
        "origin still has commits you reset past - a normal push can't work here, and pulling would just bring them back. force-pushing makes origin match your branch exactly. anyone else who has those commits will need to reset their own copy too. continue?",
      ),
    ).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "force push" }));
    expect(p.onConfirmForcePush).toHaveBeenCalledTimes(1);
  });

  it("quotes the stash entry's message as text in the drop confirmation", () => {
    render(
      <FrameDialogs
        {...props({ dropStashTarget: { stashRef: "stash@{0}", message: "<b>wip</b>", branch: "main", date: "now" } })}
      />,
    );
    expect(
      screen.getByText(`this deletes "<b>wip</b>" for good. the changes it held can't be brought back.`),
    ).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "drop stash" })).toBeInTheDocument();
  });

  it.each([
    ["conflict", "merge would conflict"],
    ["clean", "merge this branch?"],
    ["fastForward", "merge this branch?"],
  ] as const)("titles a merge whose preview is %s %j and still offers merge", (outcome, title) => {
    render(<FrameDialogs {...props({ mergeConfirm: { target: "topic", preview: preview(outcome) } })} />);
    expect(screen.getByText(title)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "merge" })).toBeInTheDocument();
  });

  it("shows the rebase warning without a busy state, then the plan", () => {
    const preflight = {
      currentBranch: "topic",
      target: "main",
      totalCommits: 3,
      alreadyPushedCount: 1,
      hasUpstream: true,
      upstream: "origin/topic",
    };
    const { rerender } = render(
      <FrameDialogs {...props({ busy: "rebase", rebaseFlow: { step: "warning", target: "main", preflight } })} />,
    );
    expect(screen.getByText("these commits are already on your remote")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "continue anyway" })).toBeEnabled();
    rerender(<FrameDialogs {...props({ rebaseFlow: { step: "plan", target: "main", preflight } })} />);
    expect(screen.getByText("rebase this branch?")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "rebase" })).toBeInTheDocument();
  });
});
