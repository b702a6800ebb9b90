import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { UpdateDialog, type UpdateDialogProps } from "./UpdateDialog";
import { PendingUpdate } from "./updaterClient";

function pending(body: string | null) {
  return new PendingUpdate({ rid: 1, currentVersion: "0.3.2", version: "0.4.0", date: null, body, rawJson: {} });
}

function props(overrides: Partial<UpdateDialogProps> = {}): UpdateDialogProps {
  return {
    update: pending("line one\n  line two"),
    dismissed: false,
    installing: false,
    error: null,
    onDismiss: vi.fn(),
    onInstall: vi.fn(),
    ...overrides,
  };
}

describe("UpdateDialog", () => {
  it.each([
    ["no update is held", { update: null }],
    ["it is dismissed", { dismissed: true }],
  ])("draws nothing while %s", (_label, overrides) => {
    const { container } = render(<UpdateDialog {...props(overrides)} />);
    expect(container).toBeEmptyDOMElement();
  });

  it("names both versions and keeps the notes' line breaks, as plain text", () => {
    render(<UpdateDialog {...props({ update: pending("<b>bold</b>\n  indented") })} />);
    expect(screen.getByRole("dialog", { name: "update available" })).toBeInTheDocument();
    expect(screen.getByText("quarvel 0.4.0 is out (you're on 0.3.2).")).toBeInTheDocument();
    const notes = screen.getByTestId("release-notes");
    expect(notes.textContent).toBe("<b>bold</b>\n  indented");
    expect(notes.querySelector("b")).toBeNull();
    expect(notes).toHaveStyle({ whiteSpace: "pre-wrap", maxHeight: "160px", overflowY: "auto" });
  });

  it.each([null, ""])("shows no notes box for notes that are %j", (body) => {
    render(<UpdateDialog {...props({ update: pending(body) })} />);
    expect(screen.queryByTestId("release-notes")).not.toBeInTheDocument();
  });

  it("closes on later and on the backdrop, not on a click inside, and installs on download & restart", async () => {
    const p = props({ error: "the signature does not match the package" });
    render(<UpdateDialog {...p} />);
    expect(screen.getByText("the signature does not match the package")).toHaveStyle({ color: "var(--danger)" });
    await userEvent.click(screen.getByRole("dialog"));
    expect(p.onDismiss).not.toHaveBeenCalled();
    await userEvent.click(screen.getByTestId("update-backdrop"));
    await userEvent.click(screen.getByRole("button", { name: "later" }));
    expect(p.onDismiss).toHaveBeenCalledTimes(2);
    await userEvent.click(screen.getByRole("button", { name: "download & restart" }));
    expect(p.onInstall).toHaveBeenCalledTimes(1);
  });

  it("ignores the user while installing and shows the download's progress", async () => {
    const p = props({ installing: true, progress: { received: 250, total: 1000 } });
    render(<UpdateDialog {...p} />);
    const main = screen.getByRole("button", { name: "installing…" });
    expect(main).toBeDisabled();
    expect(main).toHaveStyle({ opacity: "0.6", cursor: "default" });
    expect(screen.getByRole("button", { name: "later" })).toBeDisabled();
    await userEvent.click(screen.getByTestId("update-backdrop"));
    expect(p.onDismiss).not.toHaveBeenCalled();
    expect(screen.getByRole("progressbar", { name: "download" })).toHaveAttribute("aria-valuenow", "25");
  });
});
