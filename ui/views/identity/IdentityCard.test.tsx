import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { installBridge } from "../../test/bridge";
import { IdentityCard } from "./IdentityCard";

const REPO = "/home/me/app";

function deferred() {
  let resolve!: (value: unknown) => void;
  const promise = new Promise((res) => (resolve = res));
  return { promise, resolve };
}

const nameField = () => screen.getByRole("textbox", { name: "name" });
const emailField = () => screen.getByRole("textbox", { name: "email" });
const saveButton = () => screen.getByRole("button", { name: /save & continue|saving…/ });

describe("IdentityCard", () => {
  it("asks for both values with its texts and a disabled button", () => {
    installBridge();
    render(<IdentityCard repoPath={REPO} onSaved={() => {}} />);
    expect(screen.getByText("git needs to know who you are")).toBeInTheDocument();
    expect(
      screen.getByText(
        "every commit is attributed to a name and email. set them once, for every repo on this machine.",
      ),
    ).toBeInTheDocument();
    expect(nameField()).toHaveAttribute("placeholder", "your name");
    expect(emailField().getAttribute("placeholder")).toMatch(/^you@\S+\.\S+$/);
    expect(saveButton()).toHaveTextContent("save & continue");
    expect(saveButton()).toBeDisabled();
  });

  it.each([
    ["the button", () => userEvent.click(saveButton())],
    ["Enter in the name field", () => userEvent.type(nameField(), "{Enter}")],
    ["Enter in the email field", () => userEvent.type(emailField(), "{Enter}")],
  ])("saves the trimmed values with %s, then tells the frame", async (_label, press) => {
    const bridge = installBridge({ set_git_identity: null });
    const onSaved = vi.fn();
    render(<IdentityCard repoPath={REPO} onSaved={onSaved} />);
    await userEvent.type(nameField(), "  Mia Ortiz ");
    await userEvent.type(emailField(), " mia@example.org  ");
    await press();
    await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
    expect(bridge.calls).toStrictEqual([
      { cmd: "set_git_identity", args: { repoPath: REPO, name: "Mia Ortiz", email: "mia@example.org" } },
    ]);
    expect(saveButton()).toHaveTextContent("save & continue");
    // The frame decides whether the card goes; until then the fields keep what was typed.
    expect(nameField()).toHaveValue("  Mia Ortiz ");
  });

  it("reads saving… and takes no press while the save runs", async () => {
    const answer = deferred();
    installBridge({ set_git_identity: () => answer.promise });
    const onSaved = vi.fn();
    render(<IdentityCard repoPath={REPO} onSaved={onSaved} />);
    fireEvent.change(nameField(), { target: { value: "Mia" } });
    fireEvent.change(emailField(), { target: { value: "mia@example.org" } });
    fireEvent.click(saveButton());
    await waitFor(() => expect(saveButton()).toHaveTextContent("saving…"));
    expect(saveButton()).toBeDisabled();

    await act(async () => answer.resolve(null));
    expect(onSaved).toHaveBeenCalledTimes(1);
    expect(saveButton()).toHaveTextContent("save & continue");
    expect(saveButton()).toBeEnabled();
  });

  it("shows a refused save unchanged as text, keeps the fields, and clears the error on the next try", async () => {
    const error = "error: could not lock config file /home/me/.gitconfig: <Permission denied>";
    const answers = [
      () => {
        throw error;
      },
      () => null,
    ];
    installBridge({ set_git_identity: () => answers.shift()!() });
    const onSaved = vi.fn();
    render(<IdentityCard repoPath={REPO} onSaved={onSaved} />);
    await userEvent.type(nameField(), "Mia");
    await userEvent.type(emailField(), "mia@example.org");
    await userEvent.click(saveButton());

    expect((await screen.findByRole("alert")).textContent).toBe(error);
    expect(onSaved).not.toHaveBeenCalled();
    expect(nameField()).toHaveValue("Mia");
    expect(emailField()).toHaveValue("mia@example.org");
    expect(saveButton()).toBeEnabled();

    await userEvent.click(saveButton());
    await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });
});
