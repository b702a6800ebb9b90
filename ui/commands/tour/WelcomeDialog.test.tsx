import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { WelcomeDialog } from "./WelcomeDialog";

describe("WelcomeDialog", () => {
  it("offers the tour with its texts and raises start or skip; the backdrop and Escape do nothing", async () => {
    const onStart = vi.fn();
    const onSkip = vi.fn();
    render(<WelcomeDialog onStart={onStart} onSkip={onSkip} />);
    const dialog = screen.getByRole("dialog", { name: "welcome to Quarvel 👋" });
    expect(dialog).toHaveTextContent(
      "new to git, or just want the full walkthrough? it covers every command with a real example: pull, push, commit, branches, merge, rebase, and what to do if something conflicts. you can always take it later from the header.",
    );
    expect(screen.getByRole("img", { name: "Quarvel" })).toHaveAttribute("width", "42");

    await userEvent.click(dialog.parentElement!);
    await userEvent.keyboard("{Escape}");
    expect(onStart).not.toHaveBeenCalled();
    expect(onSkip).not.toHaveBeenCalled();

    await userEvent.click(screen.getByRole("button", { name: "show me around" }));
    await userEvent.click(screen.getByRole("button", { name: "I know git, skip it" }));
    expect(onStart).toHaveBeenCalledTimes(1);
    expect(onSkip).toHaveBeenCalledTimes(1);
  });
});
