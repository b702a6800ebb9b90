import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { TourButton } from "./TourButton";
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

  it("keeps the keyboard on its two buttons, and leaves it on the tour button once skipped", async () => {
    const onPull = vi.fn();
    function Frame() {
      const [open, setOpen] = useState(true);
      return (
        <>
          <button type="button" onClick={onPull}>
            pull
          </button>
          <TourButton onClick={() => {}} />
          {open && <WelcomeDialog onStart={() => setOpen(false)} onSkip={() => setOpen(false)} />}
        </>
      );
    }
    const user = userEvent.setup();
    render(<Frame />);
    const start = screen.getByRole("button", { name: "show me around" });
    expect(start).toHaveFocus();
    expect(screen.getByRole("button", { name: "pull" }).closest("[inert]")).not.toBeNull();
    await user.tab();
    expect(screen.getByRole("button", { name: "I know git, skip it" })).toHaveFocus();
    await user.tab();
    expect(start).toHaveFocus();
    await user.tab({ shift: true });
    await user.keyboard("{Enter}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(onPull).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "take the tour" })).toHaveFocus();
    expect(document.querySelector("[inert]")).toBeNull();
  });
});
