import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { LearningModeSwitch } from "./LearningModeSwitch";
import { TabBar } from "./TabBar";

describe("TabBar", () => {
  it("shows the four tabs in order and raises the clicked one, also the tab already shown", async () => {
    const onChange = vi.fn();
    render(<TabBar active="commit" onChange={onChange} />);
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((tab) => tab.textContent)).toEqual(["graph", "commit", "branches", "stash"]);
    expect(screen.getByRole("tab", { selected: true })).toHaveTextContent("commit");
    expect(screen.getByRole("tab", { name: "commit" })).toHaveStyle({ fontWeight: "600" });
    expect(screen.getByRole("tab", { name: "graph" })).toHaveStyle({ color: "var(--text-muted)" });
    await userEvent.click(screen.getByRole("tab", { name: "stash" }));
    await userEvent.click(screen.getByRole("tab", { name: "commit" }));
    expect(onChange.mock.calls).toEqual([["stash"], ["commit"]]);
  });
});

describe("LearningModeSwitch", () => {
  it.each([
    [true, "learning mode is on, click to turn off", false],
    [false, "learning mode is off, click to turn on", true],
  ])("when %s has its hover text and proposes the opposite", async (value, title, proposed) => {
    const onChange = vi.fn();
    render(<LearningModeSwitch value={value} onChange={onChange} />);
    const toggle = screen.getByRole("switch", { name: "learning mode" });
    expect(toggle).toHaveAttribute("title", title);
    expect(toggle).toHaveAttribute("aria-checked", String(value));
    await userEvent.click(toggle);
    await userEvent.click(toggle);
    expect(onChange.mock.calls).toEqual([[proposed], [proposed]]);
  });
});
