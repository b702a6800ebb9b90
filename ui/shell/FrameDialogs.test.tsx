import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { MergePreview } from "../commands/records";
import { FrameDialogs, revertConfirmLabel, type FrameDialogHandlers, type FrameDialogsProps } from "./FrameDialogs";

function props(overrides: Partial<FrameDialogsProps>): FrameDialogsProps {
  const on: FrameDialogHandlers = {
    cancel: vi.fn(),
    confirmRevert: vi.fn(),
    confirmMerge: vi.fn(),
    confirmRebaseWarning: vi.fn(),
    confirmRebasePlan: vi.fn(),
    setResetMode: vi.fn(),
    confirmResetWarning: vi.fn(),
    confirmResetPicker: vi.fn(),
    confirmResetDiscard: vi.fn(),
    confirmStash: vi.fn(),
    confirmDropStash: vi.fn(),
    confirmForcePush: vi.fn(),
    confirmLeaveCommits: vi.fn(),
    confirmUndo: vi.fn(),
    continuePaused: vi.fn(),
    abortPaused: vi.fn(),
    keepPausedChanges: vi.fn(),
  };
  return {
    open: null,
    busy: null,
    previewFiles: null,
    previewFilesLoading: false,
    repoPath: "/r",
    files: [],
    undoConfirmation: null,
    on,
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

  it("says beforehand what a revert does with merges, or why it can't run and offers only to close", async () => {
    const context = {
      target: { hash: "1".repeat(40), message: "base" },
      head: { hash: "2".repeat(40), message: "merge feature" },
      commits: 3,
      affected: [{ hash: "2".repeat(40), message: "merge feature" }],
      affectedMore: 0,
    };
    const merges = props({
      open: { kind: "revert", context, preflight: { target: "1".repeat(40), commits: 2, merges: 1, reason: "" } },
    });
    const { unmount } = render(<FrameDialogs {...merges} />);
    expect(
      screen.getByText(/one of them is a merge: it's reverted against its first parent, the line you were on/),
    ).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "revert 3 commits" }));
    expect(merges.on.confirmRevert).toHaveBeenCalledTimes(1);
    unmount();

    const reason = "that commit came into this branch through a merge, so reverting can't take the branch back to it.";
    const refused = props({
      open: { kind: "revert", context, preflight: { target: "1".repeat(40), commits: 3, merges: 1, reason } },
    });
    render(<FrameDialogs {...refused} />);
    expect(screen.getByText("can't revert to this commit")).toBeInTheDocument();
    expect(screen.getByText(reason)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /^revert/ })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "close" }));
    expect(refused.on.cancel).toHaveBeenCalledTimes(1);
    expect(refused.on.confirmRevert).not.toHaveBeenCalled();
  });

  it("names the remote twice in the force-push offer and closes through its own handlers", async () => {
    const p = props({ open: { kind: "forcePush", remote: "origin" } });
    render(<FrameDialogs {...p} />);
    expect(screen.getByText("force push instead?")).toBeInTheDocument();
    expect(
      screen.getByText(
        "origin still has commits you reset past - a normal push can't work here, and pulling would just bring them back. force-pushing makes origin match your branch exactly. anyone else who has those commits will need to reset their own copy too. continue?",
      ),
    ).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "force push" }));
    expect(p.on.confirmForcePush).toHaveBeenCalledTimes(1);
  });

  it("quotes the stash entry's message as text in the drop confirmation", () => {
    render(
      <FrameDialogs
        {...props({
          open: {
            kind: "dropStash",
            entry: { stashRef: "stash@{0}", message: "<b>wip</b>", branch: "main", date: "now" },
          },
        })}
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
    render(<FrameDialogs {...props({ open: { kind: "merge", target: "topic", preview: preview(outcome) } })} />);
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
      <FrameDialogs
        {...props({ busy: "rebase", open: { kind: "rebase", step: "warning", target: "main", preflight } })}
      />,
    );
    expect(screen.getByText("these commits are already on your remote")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "continue anyway" })).toBeEnabled();
    rerender(<FrameDialogs {...props({ open: { kind: "rebase", step: "plan", target: "main", preflight } })} />);
    expect(screen.getByText("rebase this branch?")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "rebase" })).toBeInTheDocument();
  });
});
