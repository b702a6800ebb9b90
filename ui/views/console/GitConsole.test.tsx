import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { installBridge } from "../../test/bridge";
import { GitConsole } from "./GitConsole";

const REPO = "/home/me/app";

function deferred() {
  let resolve!: (value: unknown) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A console whose git answers each input with its command line and the input as its output. */
function echoBridge() {
  return installBridge({
    run_raw_command: (args) => ({
      command: `git ${String(args.input)}`,
      success: true,
      stdout: `ran ${String(args.input)}\n`,
      stderr: "",
    }),
  });
}

const field = () => screen.getByRole("textbox", { name: "git command" });
const pane = () => screen.queryByRole("log", { name: "git output" });

async function runCommand(text: string) {
  fireEvent.change(field(), { target: { value: text } });
  fireEvent.keyDown(field(), { key: "Enter" });
  await waitFor(() => expect(field()).toHaveValue(""));
}

describe("GitConsole runs", () => {
  it("starts as a bare prompt", () => {
    installBridge();
    render(<GitConsole repoPath={REPO} onRan={() => {}} />);
    expect(screen.getByText("git")).toBeInTheDocument();
    expect(field()).toHaveAttribute("placeholder", "type a git command and press enter…");
    expect(pane()).not.toBeInTheDocument();
    expect(screen.queryByTitle("drag to resize")).not.toBeInTheDocument();
    expect(screen.queryByRole("button")).not.toBeInTheDocument();
  });

  it("sends the trimmed text, shows the answer as text and asks the frame to refresh", async () => {
    const answer = deferred();
    const bridge = installBridge({ run_raw_command: () => answer.promise });
    const onRan = vi.fn();
    render(<GitConsole repoPath={REPO} onRan={onRan} />);

    fireEvent.change(field(), { target: { value: " status " } });
    fireEvent.keyDown(field(), { key: "Enter" });
    await waitFor(() => expect(field()).toBeDisabled());
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(bridge.calls).toStrictEqual([{ cmd: "run_raw_command", args: { repoPath: REPO, input: "status" } }]);
    expect(onRan).not.toHaveBeenCalled();

    const stdout = "On branch main\n<b>nothing</b> to commit\n";
    await act(async () => answer.resolve({ command: "git status", success: true, stdout, stderr: "" }));
    expect(onRan).toHaveBeenCalledTimes(1);
    expect(field()).toHaveValue("");
    expect(field()).toBeEnabled();
    const log = pane()!;
    expect(log.textContent).toBe(`$ git status${stdout}`);
    expect(log.querySelector("b")).toBeNull();
    expect(
      screen.getByText((_, element) => element?.textContent === stdout && element.tagName === "DIV"),
    ).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "hide output" })).toBeInTheDocument();
    expect(screen.getByTitle("drag to resize")).toBeInTheDocument();
  });

  it.each([
    [false, "var(--danger)"],
    [true, "var(--text-muted)"],
  ])("draws the error output of a run that succeeded=%s in %s", async (success, colour) => {
    installBridge({
      run_raw_command: {
        command: "git checkout nope",
        success,
        stdout: "",
        stderr: "error: pathspec 'nope' did not match",
      },
    });
    render(<GitConsole repoPath={REPO} onRan={() => {}} />);
    await runCommand("checkout nope");
    expect(screen.getByText("error: pathspec 'nope' did not match").style.color).toBe(colour);
  });

  it("gives the keyboard back to the field once the run ends", async () => {
    const answer = deferred();
    installBridge({ run_raw_command: () => answer.promise });
    render(<GitConsole repoPath={REPO} onRan={() => {}} />);
    await userEvent.type(field(), "status{Enter}");
    await waitFor(() => expect(field()).toBeDisabled());
    // The window's browser takes the focus from a field it disables; jsdom leaves it there.
    act(() => field().blur());
    await act(async () => answer.resolve({ command: "git status", success: true, stdout: "", stderr: "" }));
    await waitFor(() => expect(field()).toHaveFocus());
  });
});

describe("GitConsole recall", () => {
  it("takes the arrow keys from the field only while there is something to recall", async () => {
    echoBridge();
    render(<GitConsole repoPath={REPO} onRan={() => {}} />);
    fireEvent.change(field(), { target: { value: "sta" } });
    expect(fireEvent.keyDown(field(), { key: "ArrowUp" })).toBe(true);
    expect(field()).toHaveValue("sta");
    await runCommand("status");
    await runCommand("log --format='%h %s'");

    const seen: string[] = [];
    for (const key of ["ArrowUp", "ArrowUp", "ArrowDown", "ArrowDown", "ArrowDown"]) {
      const taken = !fireEvent.keyDown(field(), { key });
      seen.push(`${key}:${taken ? "taken" : "passed"}:${(field() as HTMLInputElement).value}`);
    }
    expect(seen).toStrictEqual([
      "ArrowUp:taken:log --format='%h %s'",
      "ArrowUp:taken:status",
      "ArrowDown:taken:log --format='%h %s'",
      "ArrowDown:taken:",
      "ArrowDown:passed:",
    ]);
  });
});

describe("GitConsole output pane", () => {
  it("hides with Escape or the button and comes back with the button or focus", async () => {
    echoBridge();
    render(<GitConsole repoPath={REPO} onRan={() => {}} />);
    await runCommand("status");
    expect(pane()).toBeInTheDocument();

    fireEvent.keyDown(field(), { key: "Escape" });
    expect(pane()).not.toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "show output" }));
    expect(pane()).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "hide output" }));
    expect(pane()).not.toBeInTheDocument();
    await userEvent.click(field());
    expect(pane()).toBeInTheDocument();
  });

  it("resizes by the grip, shows the pane it was hidden, and keeps the height over hiding it", async () => {
    echoBridge();
    render(<GitConsole repoPath={REPO} onRan={() => {}} />);
    await runCommand("status");
    fireEvent.keyDown(field(), { key: "Escape" });
    const grip = screen.getByTitle("drag to resize");

    expect(fireEvent.mouseDown(grip, { clientY: 500 })).toBe(false);
    expect(pane()!.style.height).toBe("220px");
    fireEvent.mouseMove(window, { clientY: 450 });
    expect(pane()!.style.height).toBe("270px");
    expect(pane()!.style.transition).toBe("none");
    fireEvent.mouseUp(window);
    fireEvent.mouseMove(window, { clientY: 300 });
    expect(pane()!.style.height).toBe("270px");

    fireEvent.keyDown(field(), { key: "Escape" });
    await userEvent.click(screen.getByRole("button", { name: "show output" }));
    expect(pane()!.style.height).toBe("270px");
  });
});
