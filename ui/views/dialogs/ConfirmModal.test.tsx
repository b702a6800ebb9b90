import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { AnimatePresence } from "motion/react";
import { describe, expect, it, vi } from "vitest";
import { ConfirmModal, type ConfirmModalProps } from "./ConfirmModal";

function renderModal(props: Partial<ConfirmModalProps> = {}) {
  const onConfirm = vi.fn();
  const onCancel = vi.fn();
  render(
    <ConfirmModal
      title="drop this stash?"
      message="this deletes the entry for good."
      confirmLabel="drop stash"
      onConfirm={onConfirm}
      onCancel={onCancel}
      {...props}
    />,
  );
  const dialog = screen.getByRole("dialog", { name: "drop this stash?" });
  return { onConfirm, onCancel, dialog, backdrop: dialog.parentElement! };
}

describe("ConfirmModal", () => {
  it("reports each button once, with its label when not busy", async () => {
    const { onConfirm, onCancel } = renderModal();
    const confirm = screen.getByRole("button", { name: "drop stash" });
    const cancel = screen.getByRole("button", { name: "cancel" });
    expect(confirm).toBeEnabled();
    expect(cancel).toBeEnabled();

    await userEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onCancel).not.toHaveBeenCalled();
    await userEvent.click(cancel);
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it("while busy disables both buttons and reads working…, but the backdrop still cancels", async () => {
    const { onConfirm, onCancel, backdrop } = renderModal({ busy: true });
    const confirm = screen.getByRole("button", { name: "working…" });
    expect(confirm).toBeDisabled();
    expect(screen.getByRole("button", { name: "cancel" })).toBeDisabled();
    expect(screen.queryByText("drop stash")).not.toBeInTheDocument();

    await userEvent.click(confirm);
    await userEvent.click(screen.getByRole("button", { name: "cancel" }));
    expect(onConfirm).not.toHaveBeenCalled();
    expect(onCancel).not.toHaveBeenCalled();

    await userEvent.click(backdrop);
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it("ignores clicks on the title and message, and handles no keys", async () => {
    const { onConfirm, onCancel } = renderModal();
    await userEvent.click(screen.getByRole("heading", { name: "drop this stash?" }));
    await userEvent.click(screen.getByText("this deletes the entry for good."));
    await userEvent.keyboard("{Escape}{Enter}");
    expect(onConfirm).not.toHaveBeenCalled();
    expect(onCancel).not.toHaveBeenCalled();
  });

  it("shows rich content, and markup inside a text as it stands", () => {
    renderModal({
      message: (
        <>
          <p>first part</p>
          <p>{'this deletes "<img src=x onerror=alert(1)>" for good.'}</p>
        </>
      ),
    });
    expect(screen.getByText("first part")).toBeInTheDocument();
    expect(screen.getByText('this deletes "<img src=x onerror=alert(1)>" for good.')).toBeInTheDocument();
    expect(document.querySelector("img")).toBeNull();
  });

  it("leaves the document once its user stops drawing it inside AnimatePresence", async () => {
    const props = { title: "undo this?", message: "m", confirmLabel: "undo", onConfirm: () => {}, onCancel: () => {} };
    const { rerender } = render(<AnimatePresence>{<ConfirmModal key="m" {...props} />}</AnimatePresence>);
    expect(screen.getByRole("dialog", { name: "undo this?" })).toBeInTheDocument();
    rerender(<AnimatePresence>{null}</AnimatePresence>);
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
  });
});
