import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { FileStatus } from "../../commands/records";
import { StashDialog, type StashDialogProps } from "./StashDialog";

const file = (path: string, statusLabel = "modified"): FileStatus => ({
  path,
  staged: false,
  statusLabel,
  pathLossy: false,
});
const THREE = [file("a.txt"), file("b.txt", "staged"), file("new.txt", "untracked")];

function renderDialog(props: Partial<StashDialogProps> = {}) {
  const callbacks = { onCancel: vi.fn(), onConfirm: vi.fn() };
  const base: StashDialogProps = { files: THREE, busy: false, ...callbacks, ...props };
  const view = render(<StashDialog {...base} />);
  const rerender = (next: Partial<StashDialogProps>) => view.rerender(<StashDialog {...base} {...next} />);
  const dialog = screen.getByRole("dialog", { name: "set changes aside" });
  return { ...callbacks, rerender, backdrop: dialog.parentElement! };
}

const counter = () => screen.getByText(/ selected$/);
const confirmButton = () => screen.getByRole("button", { name: /^(stash \d+ files?|working…)$/ });
const labelInput = () => screen.getByPlaceholderText('label this stash (optional), e.g. "wip: refactor auth"');
const box = (path: string) => screen.getByRole("checkbox", { name: path });

describe("StashDialog", () => {
  it("opens with every file ticked and, with an untracked one among them, hands back every path and the empty label", async () => {
    const { onConfirm } = renderDialog();
    expect(
      screen.getByText(
        "give it a label so you can tell your stashes apart later, and pick which changed files go in - anything left unchecked stays right where it is.",
      ),
    ).toBeInTheDocument();
    expect(THREE.every((f) => (box(f.path) as HTMLInputElement).checked)).toBe(true);
    expect(screen.getByText("untracked")).toBeInTheDocument();
    expect(counter()).toHaveTextContent(/^3\/3 files selected$/);
    expect(screen.getByRole("button", { name: "deselect all" })).toBeInTheDocument();
    expect(confirmButton()).toHaveTextContent(/^stash 3 files$/);
    await userEvent.click(confirmButton());
    expect(onConfirm).toHaveBeenCalledExactlyOnceWith("", ["a.txt", "b.txt", "new.txt"]);
  });

  // A stash without paths leaves untracked files where they are, so every ticked untracked file is named.
  it.each([
    ["tracked changes only", [file("a.txt"), file("b.txt", "staged"), file("gone.txt", "deleted")], null],
    ["one untracked file", [file("new.txt", "untracked")], ["new.txt"]],
    ["an untracked file among tracked ones", THREE, ["a.txt", "b.txt", "new.txt"]],
  ])("with every file ticked and %s, hands back %j", async (_name, files, paths) => {
    const { onConfirm } = renderDialog({ files });
    await userEvent.click(confirmButton());
    expect(onConfirm).toHaveBeenCalledExactlyOnceWith("", paths);
  });

  it("hands back the ticked paths in the order they entered the selection", async () => {
    const { onConfirm } = renderDialog();
    await userEvent.click(box("a.txt"));
    expect(counter()).toHaveTextContent(/^2\/3 files selected$/);
    expect(screen.getByRole("button", { name: "select all" })).toBeInTheDocument();
    expect(confirmButton()).toHaveTextContent(/^stash 2 files$/);
    await userEvent.click(confirmButton());
    expect(onConfirm).toHaveBeenLastCalledWith("", ["b.txt", "new.txt"]);

    // Ticked again, a path goes after the ones already chosen; clicking the row's text ticks too.
    await userEvent.click(screen.getByText("a.txt"));
    await userEvent.click(box("b.txt"));
    await userEvent.type(labelInput(), "  wip: auth  {Enter}");
    expect(onConfirm).toHaveBeenLastCalledWith("  wip: auth  ", ["new.txt", "a.txt"]);
  });

  it.each([
    ["one file", [file("only.txt")], "1/1 file selected", "stash 1 file"],
    ["two files", [file("x"), file("y")], "2/2 files selected", "stash 2 files"],
  ])("counts %s in the singular or plural", (_label, files, counterText, buttonText) => {
    renderDialog({ files });
    expect(counter()).toHaveTextContent(new RegExp(`^${counterText}$`));
    expect(confirmButton()).toHaveTextContent(new RegExp(`^${buttonText}$`));
  });

  it("with the selection emptied reads 0 and confirms nothing, from the button or Enter", async () => {
    const { onConfirm } = renderDialog({ files: [file("only.txt")] });
    await userEvent.click(screen.getByRole("button", { name: "deselect all" }));
    expect(counter()).toHaveTextContent(/^0\/1 file selected$/);
    expect(confirmButton()).toHaveTextContent(/^stash 0 files$/);
    expect(confirmButton()).toBeDisabled();
    expect(confirmButton().style.opacity).toBe("0.5");
    fireEvent.keyDown(labelInput(), { key: "Enter" });
    expect(onConfirm).not.toHaveBeenCalled();

    await userEvent.click(screen.getByRole("button", { name: "select all" }));
    expect(counter()).toHaveTextContent(/^1\/1 file selected$/);
    await userEvent.click(confirmButton());
    expect(onConfirm).toHaveBeenCalledExactlyOnceWith("", null);
  });

  it("shows the empty list with a disabled button when nothing changed", () => {
    renderDialog({ files: [] });
    expect(screen.getByText("nothing changed right now.")).toBeInTheDocument();
    expect(counter()).toHaveTextContent(/^0\/0 files selected$/);
    expect(screen.getByRole("button", { name: "select all" })).toBeInTheDocument();
    expect(confirmButton()).toBeDisabled();
  });

  it("keeps its selection when the list changes, counting and handing back listed paths only", async () => {
    const { onConfirm, rerender } = renderDialog();
    // b.txt left the list and other.txt joined it: the newcomer starts unticked, so not every file is chosen.
    rerender({ files: [file("a.txt"), file("new.txt", "untracked"), file("other.txt")] });
    expect((box("other.txt") as HTMLInputElement).checked).toBe(false);
    expect(counter()).toHaveTextContent(/^2\/3 files selected$/);
    expect(screen.getByRole("button", { name: "select all" })).toBeInTheDocument();
    await userEvent.click(confirmButton());
    expect(onConfirm).toHaveBeenCalledExactlyOnceWith("", ["a.txt", "new.txt"]);
  });

  it("renders paths as text", () => {
    renderDialog({ files: [file("<img src=x onerror=alert(1)>.txt")] });
    expect(document.querySelector("img")).toBeNull();
    expect(screen.getByText("<img src=x onerror=alert(1)>.txt")).toHaveAttribute(
      "title",
      "<img src=x onerror=alert(1)>.txt",
    );
  });

  it("cancels from the button and the backdrop, but not from inside the card", async () => {
    const { onCancel, backdrop } = renderDialog();
    await userEvent.click(screen.getByText("a.txt").closest("[role='dialog']")!);
    expect(onCancel).not.toHaveBeenCalled();
    await userEvent.click(backdrop);
    await userEvent.click(screen.getByRole("button", { name: "cancel" }));
    expect(onCancel).toHaveBeenCalledTimes(2);
  });

  it("locks everything while the stash runs, the backdrop included", async () => {
    const { onCancel, onConfirm, backdrop } = renderDialog({ busy: true });
    expect(confirmButton()).toHaveTextContent(/^working…$/);
    expect(confirmButton()).toBeDisabled();
    expect(labelInput()).toBeDisabled();
    expect(box("a.txt")).toBeDisabled();
    expect(screen.getByRole("button", { name: "deselect all" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "cancel" })).toBeDisabled();
    await userEvent.click(backdrop);
    fireEvent.keyDown(labelInput(), { key: "Enter" });
    expect(onCancel).not.toHaveBeenCalled();
    expect(onConfirm).not.toHaveBeenCalled();
  });
});
