import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { BusyAction } from "../explain/catalogue";
import { CommandsSidebar } from "./CommandsSidebar";

const LABELS = ["pull", "push", "stash", "commit"] as const;

function draw(props: { busy?: BusyAction | null; commitOpen?: boolean; learningMode?: boolean } = {}) {
  const onRun = vi.fn();
  const onOpenCommit = vi.fn();
  const view = render(
    <CommandsSidebar
      onRun={onRun}
      onOpenCommit={onOpenCommit}
      commitOpen={props.commitOpen ?? false}
      busy={props.busy ?? null}
      learningMode={props.learningMode ?? true}
    />,
  );
  const button = (label: string) => screen.getByRole("button", { name: label });
  const spinnerIn = (label: string) => button(label).querySelector('[data-spinner="true"]');
  const iconActive = (label: string) => button(label).querySelector('[data-active="true"]') !== null;
  return { onRun, onOpenCommit, view, button, spinnerIn, iconActive };
}

describe("CommandsSidebar", () => {
  it("shows its title, the four buttons with their tour anchors, and runs what is pressed", async () => {
    const { onRun, onOpenCommit, button, view } = draw();
    expect(screen.getByText("commands")).toBeInTheDocument();
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual([...LABELS]);
    expect([...view.container.querySelectorAll("[data-tour]")].map((el) => el.getAttribute("data-tour"))).toEqual([
      "command-pull",
      "command-push",
      "command-stash",
      "commit-button",
    ]);
    for (const key of ["pull", "push", "stash"]) await userEvent.click(button(key));
    expect(onRun.mock.calls).toEqual([["pull"], ["push"], ["stash"]]);
    await userEvent.click(button("commit"));
    expect(onOpenCommit).toHaveBeenCalledTimes(1);
    for (const label of LABELS) expect(button(label)).toHaveStyle({ opacity: "1" });
  });

  it.each<[BusyAction, string | null]>([
    ["pull", "pull"],
    ["push", "push"],
    ["stash", "stash"],
    ["commit", "commit"],
    ["undo", null],
    ["merge", null],
    ["conflictContinue", null],
  ])(
    "while %s runs: every button disabled, the running one active with the spinner, the rest faded",
    async (busy, running) => {
      const { onRun, onOpenCommit, button, spinnerIn, iconActive } = draw({ busy });
      for (const label of LABELS) {
        expect(button(label)).toBeDisabled();
        expect(button(label)).toHaveStyle({ opacity: label === running ? "1" : "0.4" });
        expect(spinnerIn(label) !== null).toBe(label === running);
        expect(iconActive(label)).toBe(label === running);
      }
      for (const label of LABELS) await userEvent.click(button(label));
      expect(onRun).not.toHaveBeenCalled();
      expect(onOpenCommit).not.toHaveBeenCalled();
    },
  );

  it("gives the commit button its active look while the commit tab is open, still pressable, without a spinner", async () => {
    const { onOpenCommit, button, spinnerIn, iconActive } = draw({ commitOpen: true });
    expect(iconActive("commit")).toBe(true);
    expect(spinnerIn("commit")).toBeNull();
    expect(iconActive("pull")).toBe(false);
    await userEvent.click(button("commit"));
    expect(onOpenCommit).toHaveBeenCalledTimes(1);
  });

  it("shows the hint of the button under the pointer in learning mode, a disabled one's too", async () => {
    const { button } = draw({ busy: "push" });
    await userEvent.hover(button("pull"));
    expect(screen.getByRole("tooltip")).toHaveTextContent(
      "downloads new commits from the remote and merges them into your branch.",
    );
    await userEvent.hover(button("commit"));
    expect(screen.getByRole("tooltip")).toHaveTextContent(
      "review what changed and save the ones you choose as a new point in history.",
    );
    await userEvent.unhover(button("commit"));
    expect(screen.queryByRole("tooltip")).not.toBeInTheDocument();
  });

  it.each([
    ["push", "uploads your commits so the remote matches your branch."],
    ["stash", "sets uncommitted changes aside so your working directory is clean."],
  ])("hints %s with its own text", async (label, hint) => {
    const { button } = draw();
    await userEvent.hover(button(label));
    expect(screen.getByRole("tooltip")).toHaveTextContent(hint);
  });

  it("shows no hint with learning mode off", async () => {
    const { button } = draw({ learningMode: false });
    await userEvent.hover(button("pull"));
    expect(screen.queryByRole("tooltip")).not.toBeInTheDocument();
  });
});
