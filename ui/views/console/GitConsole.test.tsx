import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { installBridge } from "../../test/bridge";
import { CONSOLE_HISTORY_LIMIT, GitConsole } from "./GitConsole";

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

  it("sends text that starts with git as typed", async () => {
    const bridge = echoBridge();
    render(<GitConsole repoPath={REPO} onRan={() => {}} />);
    await runCommand("git log");
    expect(bridge.calls[0]!.args).toStrictEqual({ repoPath: REPO, input: "git log" });
  });

  it.each(["", "   "])("does nothing on Enter with %j", async (text) => {
    const bridge = echoBridge();
    render(<GitConsole repoPath={REPO} onRan={() => {}} />);
    fireEvent.change(field(), { target: { value: text } });
    fireEvent.keyDown(field(), { key: "Enter" });
    await Promise.resolve();
    expect(bridge.calls).toStrictEqual([]);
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

  it("keeps what was typed when the call is refused, lists nothing and does not refresh", async () => {
    installBridge({
      run_raw_command: () => {
        throw "failed to run git: No such file or directory";
      },
    });
    const onRan = vi.fn();
    render(<GitConsole repoPath={REPO} onRan={onRan} />);
    fireEvent.change(field(), { target: { value: "status" } });
    fireEvent.keyDown(field(), { key: "Enter" });
    await waitFor(() => expect(field()).toBeEnabled());
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(field()).toBeEnabled();
    expect(field()).toHaveValue("status");
    expect(pane()).not.toBeInTheDocument();
    expect(screen.queryByText(/failed to run git/)).not.toBeInTheDocument();
    expect(onRan).not.toHaveBeenCalled();
  });

  it(`keeps the last ${CONSOLE_HISTORY_LIMIT} runs`, async () => {
    echoBridge();
    render(<GitConsole repoPath={REPO} onRan={() => {}} />);
    for (let i = 1; i <= CONSOLE_HISTORY_LIMIT + 1; i++) await runCommand(`log -${i}`);
    const commands = screen.getAllByText(/^\$ git log -\d+$/).map((line) => line.textContent);
    expect(commands).toHaveLength(50);
    expect(commands[0]).toBe("$ git log -2");
    expect(commands[49]).toBe("$ git log -51");
  });
});

describe("GitConsole recall", () => {
  it("walks back to the oldest, stops there, and forward past the newest to an empty field", async () => {
    echoBridge();
    render(<GitConsole repoPath={REPO} onRan={() => {}} />);
    await runCommand("status");
    await runCommand("log --format='%h %s'");

    const seen: string[] = [];
    const press = (key: string) => {
      const handled = !fireEvent.keyDown(field(), { key });
      seen.push(`${key}:${handled ? "taken" : "passed"}:${(field() as HTMLInputElement).value}`);
    };
    press("ArrowUp");
    press("ArrowUp");
    press("ArrowUp");
    press("ArrowDown");
    press("ArrowDown");
    press("ArrowDown");
    expect(seen).toStrictEqual([
      "ArrowUp:taken:log --format='%h %s'",
      "ArrowUp:taken:status",
      "ArrowUp:taken:status",
      "ArrowDown:taken:log --format='%h %s'",
      "ArrowDown:taken:",
      "ArrowDown:passed:",
    ]);
  });

  it("leaves ArrowUp to the field while there is nothing to recall", () => {
    installBridge();
    render(<GitConsole repoPath={REPO} onRan={() => {}} />);
    fireEvent.change(field(), { target: { value: "sta" } });
    expect(fireEvent.keyDown(field(), { key: "ArrowUp" })).toBe(true);
    expect(field()).toHaveValue("sta");
  });

  it("starts again from the newest entry after the user types", async () => {
    echoBridge();
    render(<GitConsole repoPath={REPO} onRan={() => {}} />);
    await runCommand("status");
    await runCommand("diff");
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    expect(field()).toHaveValue("status");
    fireEvent.change(field(), { target: { value: "status -s" } });
    expect(fireEvent.keyDown(field(), { key: "ArrowDown" })).toBe(true);
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    expect(field()).toHaveValue("diff");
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

  it("resizes by the grip within 60 and 600 pixels, dragging up making it taller", async () => {
    echoBridge();
    render(<GitConsole repoPath={REPO} onRan={() => {}} />);
    await runCommand("status");
    fireEvent.keyDown(field(), { key: "Escape" });
    const grip = screen.getByTitle("drag to resize");

    expect(fireEvent.mouseDown(grip, { clientY: 500 })).toBe(false);
    expect(pane()!.style.height).toBe("220px");
    const heights: string[] = [];
    for (const y of [450, 100, 520, 900]) {
      fireEvent.mouseMove(window, { clientY: y });
      heights.push(pane()!.style.height);
    }
    expect(heights).toStrictEqual(["270px", "600px", "200px", "60px"]);
    fireEvent.mouseUp(window);
    fireEvent.mouseMove(window, { clientY: 300 });
    expect(pane()!.style.height).toBe("60px");

    // The height outlives hiding the pane.
    fireEvent.keyDown(field(), { key: "Escape" });
    await userEvent.click(screen.getByRole("button", { name: "show output" }));
    expect(pane()!.style.height).toBe("60px");
  });

  it("forgets the old repository, keeps the height, and drops an answer that comes back late", async () => {
    const late = deferred();
    const bridge = installBridge({
      run_raw_command: (args) =>
        args.repoPath === REPO && args.input === "fetch"
          ? late.promise
          : { command: `git ${String(args.input)}`, success: true, stdout: "", stderr: "" },
    });
    const onRan = vi.fn();
    const view = render(<GitConsole repoPath={REPO} onRan={onRan} />);
    await runCommand("status");
    const grip = screen.getByTitle("drag to resize");
    fireEvent.mouseDown(grip, { clientY: 500 });
    fireEvent.mouseMove(window, { clientY: 400 });
    fireEvent.mouseUp(window);
    fireEvent.change(field(), { target: { value: "fetch" } });
    fireEvent.keyDown(field(), { key: "Enter" });
    await waitFor(() => expect(field()).toBeDisabled());
    expect(onRan).toHaveBeenCalledTimes(1);

    view.rerender(<GitConsole repoPath="/home/me/other" onRan={onRan} />);
    expect(pane()).not.toBeInTheDocument();
    expect(field()).toHaveValue("");
    expect(field()).toBeEnabled();
    expect(screen.queryByRole("button")).not.toBeInTheDocument();

    await act(async () => late.resolve({ command: "git fetch", success: true, stdout: "from old\n", stderr: "" }));
    expect(screen.queryByText("from old")).not.toBeInTheDocument();
    expect(onRan).toHaveBeenCalledTimes(1);
    expect(fireEvent.keyDown(field(), { key: "ArrowUp" })).toBe(true);

    await runCommand("log");
    expect(bridge.calls.at(-1)).toStrictEqual({
      cmd: "run_raw_command",
      args: { repoPath: "/home/me/other", input: "log" },
    });
    expect(pane()!.textContent).toBe("$ git log");
    expect(pane()!.style.height).toBe("320px");
  });
});
