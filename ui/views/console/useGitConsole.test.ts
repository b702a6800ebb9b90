import { act, fireEvent, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { installBridge } from "../../test/bridge";
import { deferred } from "../../test/deferred";
import type { RunRepoChange } from "../shared/repoChange";
import {
  CONSOLE_DEFAULT_HEIGHT,
  CONSOLE_HISTORY_LIMIT,
  useGitConsole,
  type GitConsoleOptions,
  type GitConsoleState,
} from "./useGitConsole";

const REPO = "/home/me/app";

/** A git that answers each input with its command line and the input as its output. */
const echo = (args: Record<string, unknown>) => ({
  command: `git ${String(args.input)}`,
  success: true,
  stdout: `ran ${String(args.input)}\n`,
  stderr: "",
});

function renderConsole(props: Partial<GitConsoleOptions> = {}) {
  const onRan = vi.fn();
  const hook = renderHook((next: Partial<GitConsoleOptions>) => useGitConsole({ repoPath: REPO, onRan, ...next }), {
    initialProps: props,
  });
  const current = () => hook.result.current;
  /** Types the text and runs it to its end; answers what `submit` answered. */
  const enter = async (text: string) => {
    act(() => current().type(text));
    let ended = false;
    await act(async () => {
      ended = await current().submit();
    });
    return ended;
  };
  return { onRan, hook, current, enter };
}

const commands = (state: GitConsoleState) => state.entries.map((entry) => entry.command);

describe("useGitConsole runs", () => {
  it("sends the trimmed text once, lists the answer, empties the field and tells the frame", async () => {
    const answer = deferred();
    const bridge = installBridge({ run_raw_command: () => answer.promise });
    const { onRan, current } = renderConsole();
    act(() => current().type(" status "));
    let first!: Promise<boolean>;
    act(() => {
      first = current().submit();
    });
    expect(current().running).toBe(true);
    // A second Enter while the first run is under way does nothing.
    let second = true;
    await act(async () => {
      second = await current().submit();
    });
    expect(second).toBe(false);
    expect(bridge.calls).toStrictEqual([{ cmd: "run_raw_command", args: { repoPath: REPO, input: "status" } }]);
    expect(onRan).not.toHaveBeenCalled();

    await act(async () => answer.resolve({ command: "git status", success: true, stdout: "clean\n", stderr: "" }));
    expect(await first).toBe(true);
    expect(onRan).toHaveBeenCalledTimes(1);
    expect(current()).toMatchObject({ input: "", running: false, paneShown: true });
    expect(current().entries).toMatchObject([{ command: "git status", success: true, stdout: "clean\n" }]);
  });

  it.each([
    ["an empty field", ""],
    ["a blank field", "   "],
  ])("runs nothing for %s", async (_name, text) => {
    const bridge = installBridge({ run_raw_command: echo });
    const { enter } = renderConsole();
    expect(await enter(text)).toBe(false);
    expect(bridge.calls).toStrictEqual([]);
  });

  it("sends text that starts with git as typed", async () => {
    const bridge = installBridge({ run_raw_command: echo });
    const { enter } = renderConsole();
    await enter("git log");
    expect(bridge.calls[0]!.args).toStrictEqual({ repoPath: REPO, input: "git log" });
  });

  it("keeps what was typed when the call is refused, lists nothing and tells nobody", async () => {
    installBridge({
      run_raw_command: () => {
        throw "failed to run git: No such file or directory";
      },
    });
    const { onRan, current, enter } = renderConsole();
    expect(await enter("status")).toBe(true);
    expect(current()).toMatchObject({ input: "status", entries: [], running: false, paneShown: false });
    expect(onRan).not.toHaveBeenCalled();
  });

  it(`keeps the last ${CONSOLE_HISTORY_LIMIT} runs`, async () => {
    installBridge({ run_raw_command: echo });
    const { current, enter } = renderConsole();
    for (let i = 1; i <= CONSOLE_HISTORY_LIMIT + 1; i++) await enter(`log -${i}`);
    expect(commands(current())).toHaveLength(50);
    expect(commands(current())[0]).toBe("git log -2");
    expect(commands(current())[49]).toBe("git log -51");
    expect(new Set(current().entries.map((entry) => entry.id)).size).toBe(50);
  });
});

describe("useGitConsole recall", () => {
  it("walks back to the oldest, stops there, and forward past the newest to an empty field", async () => {
    installBridge({ run_raw_command: echo });
    const { current, enter } = renderConsole();
    // Nothing to recall yet: the keys are left to the field.
    expect(current().recallOlder()).toBe(false);
    await enter("status");
    await enter("log --format='%h %s'");

    const seen: string[] = [];
    for (const step of ["older", "older", "older", "newer", "newer", "newer"] as const) {
      let taken = false;
      act(() => {
        taken = step === "older" ? current().recallOlder() : current().recallNewer();
      });
      seen.push(`${step}:${taken ? "taken" : "passed"}:${current().input}`);
    }
    expect(seen).toStrictEqual([
      "older:taken:log --format='%h %s'",
      "older:taken:status",
      "older:taken:status",
      "newer:taken:log --format='%h %s'",
      "newer:taken:",
      "newer:passed:",
    ]);
  });

  it("starts again from the newest run after the user types", async () => {
    installBridge({ run_raw_command: echo });
    const { current, enter } = renderConsole();
    await enter("status");
    await enter("diff");
    act(() => void current().recallOlder());
    act(() => void current().recallOlder());
    expect(current().input).toBe("status");
    act(() => current().type("status -s"));
    expect(current().recallNewer()).toBe(false);
    act(() => void current().recallOlder());
    expect(current().input).toBe("diff");
  });
});

describe("useGitConsole pane", () => {
  it("shows the pane only when asked for and with a run to show", async () => {
    installBridge({ run_raw_command: echo });
    const { current, enter } = renderConsole();
    act(() => current().showOutput());
    expect(current().paneShown).toBe(false);
    await enter("status");
    expect(current().paneShown).toBe(true);
    act(() => current().hideOutput());
    expect(current().paneShown).toBe(false);
    act(() => current().toggleOutput());
    expect(current().paneShown).toBe(true);
    act(() => current().toggleOutput());
    expect(current().paneShown).toBe(false);
  });

  it("drags the height within 60 and 600 pixels, up making it taller, until the button is released", async () => {
    installBridge({ run_raw_command: echo });
    const { current, enter } = renderConsole();
    await enter("status");
    act(() => current().hideOutput());
    expect(current().height).toBe(CONSOLE_DEFAULT_HEIGHT);

    act(() => current().startDrag(500));
    expect(current()).toMatchObject({ dragging: true, paneShown: true });
    const heights: number[] = [];
    for (const y of [450, 100, 520, 900]) {
      fireEvent.mouseMove(window, { clientY: y });
      heights.push(current().height);
    }
    expect(heights).toStrictEqual([270, 600, 200, 60]);
    fireEvent.mouseUp(window);
    fireEvent.mouseMove(window, { clientY: 300 });
    expect(current()).toMatchObject({ dragging: false, height: 60 });
  });
});

describe("useGitConsole and another repository", () => {
  it("forgets the old repository's runs, keeps the height, and drops its late answer whole", async () => {
    const late = deferred();
    const bridge = installBridge({
      run_raw_command: (args) => (args.input === "fetch" ? late.promise : echo(args)),
    });
    const { onRan, hook, current, enter } = renderConsole();
    await enter("status");
    act(() => current().startDrag(500));
    fireEvent.mouseMove(window, { clientY: 400 });
    fireEvent.mouseUp(window);
    act(() => current().type("fetch"));
    let fetched!: Promise<boolean>;
    act(() => {
      fetched = current().submit();
    });
    expect(onRan).toHaveBeenCalledTimes(1);

    hook.rerender({ repoPath: "/home/me/other" });
    expect(current()).toMatchObject({ input: "", entries: [], running: false, paneShown: false, height: 320 });
    await act(async () => late.resolve({ command: "git fetch", success: true, stdout: "from old\n", stderr: "" }));
    expect(await fetched).toBe(false);
    expect(current().entries).toStrictEqual([]);
    expect(onRan).toHaveBeenCalledTimes(1);
    expect(current().recallOlder()).toBe(false);

    await enter("log");
    expect(bridge.calls.at(-1)).toStrictEqual({
      cmd: "run_raw_command",
      args: { repoPath: "/home/me/other", input: "log" },
    });
    expect(commands(current())).toStrictEqual(["git log"]);
  });

  it("drops an answer that comes after the console is gone", async () => {
    const late = deferred();
    installBridge({ run_raw_command: () => late.promise });
    const { onRan, hook, current } = renderConsole();
    act(() => current().type("fetch"));
    let fetched!: Promise<boolean>;
    act(() => {
      fetched = current().submit();
    });
    hook.unmount();
    await act(async () => late.resolve({ command: "git fetch", success: true, stdout: "", stderr: "" }));
    expect(await fetched).toBe(false);
    expect(onRan).not.toHaveBeenCalled();
  });
});

describe("useGitConsole with a runner of its caller's", () => {
  it("hands the runner the call and the listing that follows it", async () => {
    installBridge({ run_raw_command: echo });
    const seen: unknown[] = [];
    const run: RunRepoChange = async (send, after) => {
      const answer = await send();
      seen.push(answer);
      await after(answer);
    };
    const { onRan, current, enter } = renderConsole({ run });
    await enter("status");
    expect(seen).toStrictEqual([echo({ input: "status" })]);
    expect(commands(current())).toStrictEqual(["git status"]);
    expect(onRan).toHaveBeenCalledTimes(1);
  });

  it("lists nothing and tells nobody when the runner leaves the answer out, and takes text again", async () => {
    installBridge({ run_raw_command: echo });
    const run: RunRepoChange = async (send) => {
      await send();
    };
    const { onRan, current, enter } = renderConsole({ run });
    expect(await enter("status")).toBe(true);
    expect(current()).toMatchObject({ entries: [], running: false, input: "status" });
    expect(onRan).not.toHaveBeenCalled();
  });
});
