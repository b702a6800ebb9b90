import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { UndoHistoryItem } from "./undoModel";
import { UndoHistoryList } from "./UndoHistoryList";

const now = Date.now();
const items: UndoHistoryItem[] = [
  { id: "a", action: { kind: "commit", targetHash: "abc1234" }, timestampMs: now - 5 * 60_000 },
  { id: "b", action: { kind: "switchBranch", targetBranch: "main" }, timestampMs: now - 3 * 3_600_000 },
  { id: "c", action: { kind: "createBranch", name: "feature", startPoint: "main" }, timestampMs: now },
];

describe("UndoHistoryList", () => {
  it("lists every entry newest first with its label and age, and hands on the picked one", async () => {
    const onPick = vi.fn();
    render(<UndoHistoryList items={items} busy={false} onPick={onPick} />);
    expect(screen.getByText("undo history")).toBeInTheDocument();
    const rows = screen.getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual([
      "undo commit5m agoundo",
      "undo switch3h agoundo",
      "undo new branchjust nowundo",
    ]);
    await userEvent.click(within(rows[1]!).getByRole("button", { name: "undo" }));
    expect(onPick).toHaveBeenCalledWith("b");
  });

  it("offers no undo while an action runs", async () => {
    const onPick = vi.fn();
    render(<UndoHistoryList items={items} busy onPick={onPick} />);
    for (const button of screen.getAllByRole("button", { name: "undo" })) expect(button).toBeDisabled();
  });
});
