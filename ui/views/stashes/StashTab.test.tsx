import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { StashEntry } from "../../commands/records";
import { StashTab, type StashTabProps } from "./StashTab";

const entry = (n: number, message: string, branch: string | null, date = "2 hours ago"): StashEntry => ({
  stashRef: `stash@{${n}}`,
  message,
  branch,
  date,
});

function renderTab(props: Partial<StashTabProps> = {}) {
  const callbacks = { onApply: vi.fn(), onPop: vi.fn(), onRequestDrop: vi.fn() };
  render(<StashTab stashes={[]} busy={false} {...callbacks} {...props} />);
  return callbacks;
}

describe("StashTab", () => {
  it("shows the heading, the explanation and the empty state without a list", () => {
    renderTab();
    expect(screen.getByText("stash")).toBeInTheDocument();
    expect(
      screen.getByText(
        "every stash sets your working directory's changes aside without losing them. apply brings a copy back and keeps the entry, pop brings it back and removes the entry, drop deletes it for good.",
      ),
    ).toBeInTheDocument();
    expect(screen.getByText("nothing stashed right now")).toBeInTheDocument();
    expect(screen.queryByRole("list")).toBeNull();
    expect(document.querySelector("[data-tour='stash-tab']")).not.toBeNull();
  });

  it("lists each entry with its message as text and its details line", () => {
    renderTab({
      stashes: [
        entry(0, "<b>wip</b> login", "main", "5 minutes ago"),
        entry(1, "On main: old", null),
        entry(2, "x", ""),
      ],
    });
    const rows = screen.getAllByRole("listitem");
    expect(rows).toHaveLength(3);
    expect(document.querySelector("b")).toBeNull();
    const message = within(rows[0]!).getByText("<b>wip</b> login");
    expect(message).toHaveAttribute("title", "<b>wip</b> login");
    expect(within(rows[0]!).getByText("stash@{0} · main · 5 minutes ago")).toBeInTheDocument();
    expect(within(rows[1]!).getByText("stash@{1} · 2 hours ago")).toBeInTheDocument();
    expect(within(rows[2]!).getByText("stash@{2} · 2 hours ago")).toBeInTheDocument();
    expect(within(rows[0]!).getByRole("button", { name: "apply" })).toHaveAttribute(
      "title",
      "bring this back, keep the stash entry",
    );
    expect(within(rows[0]!).getByRole("button", { name: "pop" })).toHaveAttribute(
      "title",
      "bring this back, remove the stash entry",
    );
    expect(within(rows[0]!).getByRole("button", { name: "drop" })).toHaveAttribute(
      "title",
      "delete this stash entry for good",
    );
    expect(screen.getByRole("list").style.maxHeight).toBe("280px");
  });

  it("hands the row's entry to apply, pop and drop", async () => {
    const first = entry(0, "first", "main");
    const second = entry(1, "second", "main");
    const { onApply, onPop, onRequestDrop } = renderTab({ stashes: [first, second] });
    const row = screen.getAllByRole("listitem")[1]!;
    await userEvent.click(within(row).getByRole("button", { name: "apply" }));
    await userEvent.click(within(row).getByRole("button", { name: "pop" }));
    await userEvent.click(within(row).getByRole("button", { name: "drop" }));
    expect(onApply).toHaveBeenCalledExactlyOnceWith(second);
    expect(onPop).toHaveBeenCalledExactlyOnceWith(second);
    expect(onRequestDrop).toHaveBeenCalledExactlyOnceWith(second);
  });

  it("disables and dims every button while busy", async () => {
    const { onApply, onPop, onRequestDrop } = renderTab({ stashes: [entry(0, "a", null)], busy: true });
    const buttons = screen.getAllByRole("button");
    expect(buttons).toHaveLength(3);
    for (const button of buttons) {
      expect(button).toBeDisabled();
      expect(button.style.opacity).toBe("0.5");
      await userEvent.click(button);
    }
    expect(onApply).not.toHaveBeenCalled();
    expect(onPop).not.toHaveBeenCalled();
    expect(onRequestDrop).not.toHaveBeenCalled();
  });
});
