import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MotionGlobalConfig } from "motion/react";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { ResetStep } from "../frame/frameModel";
import type { NameStatus, ResetMode } from "../commands/records";
import type { CommitActionContext } from "../views/graph/commitAction";
import { ResetDialog, type ResetDialogProps } from "./ResetDialog";

function context(commits: number): CommitActionContext {
  const affected = Array.from({ length: Math.min(commits, 5) }, (_, i) => ({
    hash: `${i}${"d".repeat(39)}`,
    message: `change <b>${i}</b>`,
  }));
  return {
    head: { hash: `0${"d".repeat(39)}`, message: "change <b>0</b>" },
    target: { hash: "bbbbbbb2222222", message: "add dark mode toggle" },
    commits,
    affected,
    affectedMore: Math.max(commits - 5, 0),
  };
}

function renderDialog(props: Partial<ResetDialogProps> = {}) {
  const callbacks = {
    onModeChange: vi.fn(),
    onConfirmWarning: vi.fn(),
    onConfirmPicker: vi.fn(),
    onConfirmDiscard: vi.fn(),
    onCancel: vi.fn(),
  };
  const base: ResetDialogProps = {
    context: context(3),
    hasUncommittedChanges: false,
    step: "picker",
    mode: "mixed",
    previewFiles: null,
    previewFilesLoading: false,
    busy: false,
    ...callbacks,
    ...props,
  };
  const view = render(<ResetDialog {...base} />);
  const rerender = (next: Partial<ResetDialogProps>) => view.rerender(<ResetDialog {...base} {...next} />);
  const backdrop = () => screen.getByRole("dialog").parentElement!;
  return { ...callbacks, rerender, backdrop };
}

/** What each box of the picture holds: the chip's text or "clean". */
function picture() {
  return ["staging area", "working directory"].map((title) => {
    const box = screen.getByText(title).parentElement!;
    return box.textContent!.slice(title.length);
  });
}

describe("ResetDialog", () => {
  // The chip fades out when it leaves a box; end its animations at once so that the box reads what is left.
  beforeAll(() => {
    MotionGlobalConfig.skipAnimations = true;
  });
  afterAll(() => {
    MotionGlobalConfig.skipAnimations = false;
  });

  it.each<[ResetStep, string, string]>([
    ["warning", "these commits are already on your remote", "commits that would move off your branch's tip:"],
    ["picker", "reset to this commit?", "commits that will move off your branch's tip:"],
    ["confirmDiscard", "this can't be recovered", "commits that will be discarded, along with their changes:"],
  ])("titles the %s step and captions its commit preview", (step, title, caption) => {
    renderDialog({ step });
    expect(screen.getByRole("dialog", { name: title })).toBeInTheDocument();
    expect(screen.getByText(caption)).toBeInTheDocument();
    expect(screen.getByText("after")).toBeInTheDocument();
    expect(screen.getByRole("tab", { name: "commits" })).toHaveAttribute("aria-selected", "true");
    // Commit messages are text.
    expect(document.querySelector("b")).toBeNull();
  });

  it("warns about pushed commits and moves on with continue anyway", async () => {
    const { onConfirmWarning, onCancel } = renderDialog({ step: "warning" });
    expect(
      screen.getByText(
        "some of these commits are already on your remote. resetting past them will diverge your branch from the shared history. continue?",
      ),
    ).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "continue anyway" }));
    expect(onConfirmWarning).toHaveBeenCalledTimes(1);
    await userEvent.click(screen.getByRole("button", { name: "cancel" }));
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it.each([
    [1, "1 commit away. pick what happens to their changes."],
    [3, "3 commits away. pick what happens to their changes."],
  ])("counts %i commit(s) on the picker", (commits, line) => {
    renderDialog({ context: context(commits) });
    expect(screen.getByText(line)).toBeInTheDocument();
  });

  it("lists the three modes with their texts, mixed chosen and its changes in the working directory", async () => {
    const { onModeChange } = renderDialog();
    const radios = screen.getAllByRole("radio") as HTMLInputElement[];
    expect(radios.map((radio) => radio.value)).toStrictEqual(["soft", "mixed", "hard"]);
    expect(radios.map((radio) => radio.checked)).toStrictEqual([false, true, false]);
    expect(radios.every((radio) => radio.name === "reset-mode")).toBe(true);
    expect(radios.map((radio) => radio.closest("label")!.textContent)).toStrictEqual([
      "softkeeps the changes from the commits you're moving past, staged and ready to commit again.",
      "mixedkeeps the changes from the commits you're moving past, but unstaged, like you never committed them.",
      "hard · discards changesthrows away the changes from the commits you're moving past. this can't be undone through the app.",
    ]);
    expect(picture()).toStrictEqual(["clean", "●your changes"]);
    expect(screen.getByRole("button", { name: "reset (mixed)" })).toBeEnabled();

    await userEvent.click(screen.getByRole("radio", { name: /^soft/ }));
    expect(onModeChange).toHaveBeenCalledExactlyOnceWith("soft");
  });

  it.each<[ResetMode, string[]]>([
    ["soft", ["●your changes", "clean"]],
    ["mixed", ["clean", "●your changes"]],
    ["hard", ["clean", "clean"]],
  ])("with %s the picture and the reset button follow the mode", async (mode, boxes) => {
    const { rerender, onConfirmPicker } = renderDialog({ mode: mode === "mixed" ? "soft" : "mixed" });
    rerender({ mode });
    await waitFor(() => expect(picture()).toStrictEqual(boxes));
    expect((screen.getByRole("radio", { name: new RegExp(`^${mode}`) }) as HTMLInputElement).checked).toBe(true);
    await userEvent.click(screen.getByRole("button", { name: `reset (${mode})` }));
    expect(onConfirmPicker).toHaveBeenCalledTimes(1);
  });

  it.each([
    [1, false, "this will permanently discard 1 commit and their changes. continue?"],
    [
      2,
      true,
      "this will permanently discard 2 commits and their changes. continue? this also throws away the uncommitted changes you have right now.",
    ],
  ])("asks once more before discarding %i commit(s) (uncommitted changes: %s)", async (commits, dirty, text) => {
    const { onConfirmDiscard } = renderDialog({
      step: "confirmDiscard",
      mode: "hard",
      context: context(commits),
      hasUncommittedChanges: dirty,
    });
    expect(screen.getByText(text)).toBeInTheDocument();
    const discard = screen.getByRole("button", { name: "yes, discard and reset" });
    expect(discard.style.background).toBe("var(--danger)");
    await userEvent.click(discard);
    expect(onConfirmDiscard).toHaveBeenCalledTimes(1);
  });

  it("shows the files tab with its count, loading text and the empty list", async () => {
    const files: NameStatus[] = [
      { path: "src/<i>app</i>.ts", status: "modified" },
      { path: "old.txt", status: "deleted" },
    ];
    const { rerender } = renderDialog({ previewFilesLoading: true });
    await userEvent.click(screen.getByRole("tab", { name: "files" }));
    expect(screen.getByText("loading file changes…")).toBeInTheDocument();

    rerender({ previewFiles: [], previewFilesLoading: false });
    expect(screen.getByText("no file changes")).toBeInTheDocument();

    rerender({ previewFiles: files, previewFilesLoading: false });
    expect(screen.getByRole("tab", { name: "files (2)" })).toBeInTheDocument();
    expect(screen.getByText("src/<i>app</i>.ts")).toBeInTheDocument();
    expect(document.querySelector("i")).toBeNull();

    // The next step opens on its commits again.
    rerender({ previewFiles: files, previewFilesLoading: false, step: "confirmDiscard", mode: "hard" });
    expect(screen.getByRole("tab", { name: "commits" })).toHaveAttribute("aria-selected", "true");
  });

  it("cancels from the backdrop, not from inside the card", async () => {
    const { onCancel, backdrop } = renderDialog();
    await userEvent.click(screen.getByText("reset to this commit?"));
    expect(onCancel).not.toHaveBeenCalled();
    await userEvent.click(backdrop());
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it.each<[ResetStep, string]>([
    ["warning", "continue anyway"],
    ["picker", "working…"],
    ["confirmDiscard", "working…"],
  ])("while the reset runs on the %s step, locks the buttons and the backdrop", async (step, confirmLabel) => {
    const callbacks = renderDialog({ step, busy: true, mode: step === "confirmDiscard" ? "hard" : "mixed" });
    const confirm = screen.getByRole("button", { name: confirmLabel });
    expect(confirm).toBeDisabled();
    expect(confirm.style.opacity).toBe("0.6");
    expect(screen.getByRole("button", { name: "cancel" })).toBeDisabled();
    await userEvent.click(callbacks.backdrop());
    await userEvent.click(confirm);
    expect(callbacks.onCancel).not.toHaveBeenCalled();
    expect(callbacks.onConfirmWarning).not.toHaveBeenCalled();
    expect(callbacks.onConfirmPicker).not.toHaveBeenCalled();
    expect(callbacks.onConfirmDiscard).not.toHaveBeenCalled();
  });

  it("keeps the modes usable while the reset runs", async () => {
    const { onModeChange } = renderDialog({ busy: true });
    const soft = screen.getByRole("radio", { name: /^soft/ });
    expect(soft).toBeEnabled();
    await userEvent.click(soft);
    expect(onModeChange).toHaveBeenCalledExactlyOnceWith("soft");
  });
});
