import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge, type Reply } from "../test/bridge";
import { ConflictDialog, staysInsideRepository, type ConflictDialogProps } from "./ConflictDialog";

const REPO = "/home/me/project";

function renderDialog(responders: Record<string, Reply>, props: Partial<ConflictDialogProps> = {}) {
  const bridge = installBridge(responders);
  const callbacks = { onContinue: vi.fn(), onAbort: vi.fn() };
  const base: ConflictDialogProps = {
    repoPath: REPO,
    kind: "merge",
    target: "feature",
    busy: false,
    ...callbacks,
    ...props,
  };
  const view = render(<ConflictDialog {...base} />);
  const rerender = (next: Partial<ConflictDialogProps>) => view.rerender(<ConflictDialog {...base} {...next} />);
  return { bridge, ...callbacks, rerender, unmount: view.unmount };
}

/** Lets the pending bridge answers arrive, then moves the clock on. */
async function advance(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const callsOf = (bridge: ReturnType<typeof installBridge>, ...names: string[]) =>
  bridge.calls.filter((call) => names.includes(call.cmd));
const rowOf = (path: string) => screen.getByTitle(path).closest("li")!;
const continueButton = () => screen.getByRole("button", { name: /^(continue|working…)$/ });
const WARNING =
  "this file still has conflict markers (<<<<<<< / ======= / >>>>>>>) in it, it probably isn't finished yet.";
/** The marker warning of a row, whose marker characters sit in an element of their own. */
const warningIn = (scope: HTMLElement) =>
  within(scope).queryAllByText((_text, element) => element?.textContent === WARNING).length > 0;
const RESOLVED = "every conflict is resolved, ready to continue.";

describe("ConflictDialog", () => {
  beforeAll(() => {
    MotionGlobalConfig.skipAnimations = true;
  });
  afterAll(() => {
    MotionGlobalConfig.skipAnimations = false;
  });
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    [
      "merge",
      "merge conflict",
      "git paused while merging feature. it couldn't combine these files automatically. the file(s) below have two versions of the same lines, and git needs you to pick which ones stay.",
    ],
    [
      "rebase",
      "rebase conflict",
      "git paused while replaying your commits onto feature. it couldn't apply one automatically. the file(s) below have two versions of the same lines, and git needs you to pick which ones stay.",
    ],
    [
      "revert",
      "revert conflict",
      "git paused while reverting a commit that touched the same lines as something after it. it couldn't undo it automatically. the file(s) below have two versions of the same lines, and git needs you to pick which ones stay.",
    ],
  ] as const)("introduces a %s conflict", async (kind, title, intro) => {
    renderDialog({ conflicted_files: [], rebase_status: { in_progress: false, current: 0, total: 0 } }, { kind });
    await advance();
    expect(screen.getByRole("dialog", { name: title })).toBeInTheDocument();
    expect(screen.getByText(intro)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "abort" })).toHaveAttribute("title", `git ${kind} --abort`);
    // A rebase's lower block is the user's commit being replayed, not the target.
    expect(
      screen.getByText(kind === "rebase" ? ">>>>>>> 3c4d5e6 (your commit)" : ">>>>>>> feature"),
    ).toBeInTheDocument();
    expect(screen.getAllByText(kind === "rebase" ? "your commit: your side" : "local: your side")).not.toHaveLength(0);
  });

  it.each(["merge", "rebase", "revert"] as const)(
    "names the files a %s's abort would throw away, and aborts anyway or keeps them",
    async (kind) => {
      const onKeepChanges = vi.fn();
      const { onAbort, rerender } = renderDialog(
        { conflicted_files: ["a.txt"] },
        { kind, abortChanges: ["c.txt", "notes/e.txt"], onKeepChanges },
      );
      await advance();
      const alert = screen.getByRole("alert");
      expect(alert.textContent).toContain(
        `aborting throws away what you changed since the ${kind} paused, in 2 files:`,
      );
      expect(
        within(alert)
          .getAllByRole("listitem")
          .map((item) => item.textContent),
      ).toEqual(["c.txt", "notes/e.txt"]);
      fireEvent.click(within(alert).getByRole("button", { name: "keep my changes" }));
      expect(onKeepChanges).toHaveBeenCalledTimes(1);
      fireEvent.click(screen.getByRole("button", { name: "abort anyway" }));
      expect(onAbort).toHaveBeenCalledTimes(1);

      rerender({ kind, abortChanges: ["c.txt"], onKeepChanges });
      expect(screen.getByRole("alert").textContent).toContain("in 1 file:");
      rerender({ kind, abortChanges: null });
      expect(screen.queryByRole("alert")).toBeNull();
      expect(screen.getByRole("button", { name: "abort" })).toBeTruthy();
    },
  );

  it("shows the guide's five steps around the example", async () => {
    renderDialog({ conflicted_files: [] });
    await advance();
    expect(screen.getByText("how to fix each file")).toBeInTheDocument();
    const steps = screen.getAllByRole("listitem").map((item) => item.textContent);
    expect(steps).toStrictEqual([
      "click open next to a file below. it opens in your editor.",
      "inside, look for blocks that look like this: git left them right in the file to show you both versions. watch what each choice would leave behind:",
      "in the real file, delete whichever version you don't want, and delete all three marker lines too, only your final, clean text should be left.",
      'save the file, come back here, and click "mark as resolved" next to it.',
      'once every file below is resolved, "continue" lights up.',
    ]);
    expect(screen.getByText("open", { selector: "strong" })).toBeInTheDocument();
    expect(screen.getByText("and delete all three marker lines too", { selector: "strong" })).toBeInTheDocument();
  });

  it("polls the conflicted files at once and every 800 ms, and stops when it goes away", async () => {
    let answer: string[] = ["a.txt", "src/<b>b</b>.ts"];
    const { bridge, unmount } = renderDialog({ conflicted_files: () => answer });
    // Before the first answer the list is empty: ready to continue.
    expect(screen.getByText(RESOLVED)).toBeInTheDocument();
    expect(continueButton()).toBeEnabled();

    await advance();
    expect(bridge.calls).toStrictEqual([{ cmd: "conflicted_files", args: { repoPath: REPO } }]);
    expect(screen.queryByText(RESOLVED)).toBeNull();
    expect(screen.getByTitle("src/<b>b</b>.ts")).toHaveTextContent("src/<b>b</b>.ts");
    expect(document.querySelector("b")).toBeNull();
    expect(continueButton()).toBeDisabled();

    answer = ["src/<b>b</b>.ts"];
    await advance(799);
    expect(bridge.calls).toHaveLength(1);
    await advance(1);
    expect(bridge.calls).toHaveLength(2);
    expect(screen.queryByTitle("a.txt")).toBeNull();

    answer = [];
    await advance(800);
    expect(screen.getByText(RESOLVED)).toBeInTheDocument();
    expect(continueButton()).toBeEnabled();

    unmount();
    await advance(5000);
    expect(bridge.calls).toHaveLength(3);
    expect(bridge.calls.every((call) => call.cmd === "conflicted_files")).toBe(true);
  });

  it("keeps the last list when a poll is rejected", async () => {
    let fail = false;
    renderDialog({
      conflicted_files: () => {
        if (fail) throw "fatal: not a git repository";
        return ["a.txt"];
      },
    });
    await advance();
    fail = true;
    await advance(1600);
    expect(screen.getByTitle("a.txt")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("does not wait for a slow poll before starting the next, and drops answers after it has gone", async () => {
    const pending: Array<(files: string[]) => void> = [];
    const { bridge, unmount } = renderDialog({
      conflicted_files: () => new Promise<string[]>((resolve) => pending.push(resolve)),
    });
    await advance(1600);
    expect(callsOf(bridge, "conflicted_files")).toHaveLength(3);
    await act(async () => pending[1]!(["late.txt"]));
    await advance();
    expect(screen.getByTitle("late.txt")).toBeInTheDocument();
    unmount();
    await act(async () => pending[2]!(["gone.txt"]));
    await advance();
    expect(screen.queryByTitle("gone.txt")).toBeNull();
  });

  it("asks the rebase position after the files and shows it while a rebase is in progress", async () => {
    let status = { in_progress: true, current: 2, total: 5 };
    const { bridge } = renderDialog(
      { conflicted_files: ["a.txt"], rebase_status: () => status },
      { kind: "rebase", target: "main" },
    );
    await advance();
    expect(bridge.calls).toStrictEqual([
      { cmd: "conflicted_files", args: { repoPath: REPO } },
      { cmd: "rebase_status", args: { repoPath: REPO } },
    ]);
    expect(screen.getByText("resolving commit 2 of 5...")).toBeInTheDocument();

    status = { in_progress: false, current: 0, total: 0 };
    await advance(800);
    expect(screen.queryByText(/^resolving commit/)).toBeNull();
  });

  it("asks no rebase position for a merge", async () => {
    const { bridge } = renderDialog({
      conflicted_files: ["a.txt"],
      rebase_status: { in_progress: true, current: 1, total: 2 },
    });
    await advance(1600);
    expect(callsOf(bridge, "rebase_status")).toHaveLength(0);
    expect(screen.queryByText(/^resolving commit/)).toBeNull();
  });

  it("stages a file without markers, showing … on its button while the stage runs", async () => {
    let finishStage: () => void = () => {};
    const { bridge } = renderDialog({
      conflicted_files: ["a.txt", "b.txt"],
      has_conflict_markers: false,
      stage_file: () => new Promise<null>((resolve) => (finishStage = () => resolve(null))),
    });
    await advance();
    fireEvent.click(within(rowOf("a.txt")).getByRole("button", { name: "mark as resolved" }));
    await advance();
    expect(callsOf(bridge, "has_conflict_markers", "stage_file")).toStrictEqual([
      { cmd: "has_conflict_markers", args: { repoPath: REPO, path: "a.txt" } },
      { cmd: "stage_file", args: { repoPath: REPO, path: "a.txt" } },
    ]);
    const busyButton = within(rowOf("a.txt")).getByRole("button", { name: "…" });
    expect(busyButton).toBeDisabled();
    expect(busyButton.style.opacity).toBe("0.6");
    expect(within(rowOf("b.txt")).getByRole("button", { name: "mark as resolved" })).toBeEnabled();

    await act(async () => finishStage());
    expect(within(rowOf("a.txt")).getByRole("button", { name: "mark as resolved" })).toBeEnabled();
    // The row stays until the next poll no longer lists it.
    expect(screen.getByTitle("a.txt")).toBeInTheDocument();
  });

  it("warns about a file that still has markers; check again hides it, stage it anyway stages unchecked", async () => {
    const { bridge } = renderDialog({ conflicted_files: ["a.txt"], has_conflict_markers: true, stage_file: null });
    await advance();
    const mark = () => fireEvent.click(within(rowOf("a.txt")).getByRole("button", { name: "mark as resolved" }));

    mark();
    await advance();
    expect(warningIn(rowOf("a.txt"))).toBe(true);
    expect(callsOf(bridge, "stage_file")).toHaveLength(0);

    fireEvent.click(screen.getByRole("button", { name: "let me check again" }));
    expect(warningIn(document.body)).toBe(false);
    expect(callsOf(bridge, "has_conflict_markers", "stage_file")).toHaveLength(1);

    mark();
    await advance(800);
    // The warning outlives the polls while the file stays listed.
    expect(warningIn(rowOf("a.txt"))).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "stage it anyway" }));
    await advance();
    expect(callsOf(bridge, "has_conflict_markers", "stage_file")).toStrictEqual([
      { cmd: "has_conflict_markers", args: { repoPath: REPO, path: "a.txt" } },
      { cmd: "has_conflict_markers", args: { repoPath: REPO, path: "a.txt" } },
      { cmd: "stage_file", args: { repoPath: REPO, path: "a.txt" } },
    ]);
    expect(warningIn(document.body)).toBe(false);
  });

  it("stages when the marker check is rejected, and shows a rejected stage in the error box", async () => {
    const { bridge } = renderDialog({
      conflicted_files: ["a b.txt"],
      has_conflict_markers: () => {
        throw "failed to run git: No such file or directory";
      },
      stage_file: () => {
        throw "fatal: <unable> to write new index file";
      },
    });
    await advance();
    fireEvent.click(screen.getByRole("button", { name: "mark as resolved" }));
    await advance();
    expect(callsOf(bridge, "stage_file")).toStrictEqual([
      { cmd: "stage_file", args: { repoPath: REPO, path: "a b.txt" } },
    ]);
    expect(screen.getByRole("alert")).toHaveTextContent(
      /^couldn't mark a b\.txt as resolved: fatal: <unable> to write new index file$/,
    );
    expect(screen.getByRole("button", { name: "mark as resolved" })).toBeEnabled();
  });

  it("opens a file joined to the repository folder, and shows a failed open", async () => {
    let openFails = false;
    const { bridge } = renderDialog({
      conflicted_files: ["src/app.ts"],
      "plugin:path|join": (args) => (args.paths as string[]).join("/"),
      "plugin:opener|open_path": () => {
        if (openFails) throw "no application is registered for this file";
        return null;
      },
    });
    await advance();
    const open = screen.getByRole("button", { name: "open" });
    expect(open).toHaveAttribute("title", "open in your default editor");
    fireEvent.click(open);
    await advance();
    expect(callsOf(bridge, "plugin:path|join", "plugin:opener|open_path")).toStrictEqual([
      { cmd: "plugin:path|join", args: { paths: [REPO, "src/app.ts"] } },
      { cmd: "plugin:opener|open_path", args: { path: `${REPO}/src/app.ts` } },
    ]);
    expect(screen.queryByRole("alert")).toBeNull();

    openFails = true;
    fireEvent.click(open);
    await advance();
    expect(screen.getByRole("alert")).toHaveTextContent(
      /^couldn't open src\/app\.ts: no application is registered for this file$/,
    );
    // The next attempt clears the error first.
    openFails = false;
    fireEvent.click(open);
    await advance();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("refuses to open a path that leads out of the repository, without asking the platform", async () => {
    const { bridge } = renderDialog({
      conflicted_files: ["../../.ssh/config"],
      "plugin:path|join": (args) => (args.paths as string[]).join("/"),
      "plugin:opener|open_path": null,
    });
    await advance();
    fireEvent.click(screen.getByRole("button", { name: "open" }));
    await advance();
    expect(callsOf(bridge, "plugin:path|join", "plugin:opener|open_path")).toHaveLength(0);
    expect(screen.getByRole("alert")).toHaveTextContent(
      "couldn't open ../../.ssh/config: that path is outside the repository's working tree.",
    );
  });

  it("hands continue and abort on, and locks both while either runs", async () => {
    const { onContinue, onAbort, rerender } = renderDialog({ conflicted_files: [] });
    await advance();
    fireEvent.click(continueButton());
    fireEvent.click(screen.getByRole("button", { name: "abort" }));
    expect(onContinue).toHaveBeenCalledTimes(1);
    expect(onAbort).toHaveBeenCalledTimes(1);

    rerender({ busy: true });
    expect(continueButton()).toHaveTextContent(/^working…$/);
    expect(continueButton()).toBeDisabled();
    const abort = screen.getByRole("button", { name: "abort" });
    expect(abort).toBeDisabled();
    expect(abort.style.opacity).toBe("0.6");
  });

  it("ignores clicks on the backdrop", async () => {
    const { onContinue, onAbort } = renderDialog({ conflicted_files: [] });
    await advance();
    fireEvent.click(screen.getByRole("dialog").parentElement!);
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(onContinue).not.toHaveBeenCalled();
    expect(onAbort).not.toHaveBeenCalled();
  });

  it("shows the reverted-to commit on the example's last marker line", async () => {
    const hash = "3c9a012" + "e".repeat(33);
    renderDialog({ conflicted_files: [] }, { kind: "revert", target: hash });
    await advance();
    expect(screen.getByText(`>>>>>>> ${hash}`)).toBeInTheDocument();
    expect(screen.queryByText(hash, { exact: false, selector: "p" })).toBeNull();
  });
});

describe("staysInsideRepository", () => {
  it.each([
    ["src/app.ts", true],
    ["a..b/c", true],
    ["..hidden", true],
    ["dir/.../x", true],
    ["", false],
    ["../x", false],
    ["a/../../x", false],
    ["a/..", false],
    ["..", false],
    ["/etc/passwd", false],
    ["\\\\server\\share", false],
    ["C:/Windows/win.ini", false],
    ["a\\..\\..\\x", false],
  ])("%j: %s", (path, inside) => {
    expect(staysInsideRepository(path)).toBe(inside);
  });
});

describe("ConflictDialog when git stopped for another reason", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("says git's reason instead of the conflict sentence while git refuses to go on and no file is conflicted", async () => {
    const reason = "pre-commit: lint failed\n  src/a.ts: 2 problems";
    const { rerender } = renderDialog({ conflicted_files: [] }, { stopReason: reason });
    await advance();
    expect(
      screen.getByText(
        "the merge is still in progress, but git refused to finish it for a reason other than conflicts. fix what it says below, then click continue again, or abort.",
      ),
    ).toBeInTheDocument();
    expect(screen.getByRole("status", { name: "why git stopped" }).textContent).toBe(reason);
    expect(screen.queryByText(/two versions of the same lines/)).toBeNull();
    expect(continueButton()).toBeEnabled();
    expect(screen.getByRole("button", { name: "abort" })).toBeEnabled();
    // Without a reason the dialog reads as any conflict does.
    rerender({ stopReason: null });
    expect(screen.getByText(/the file\(s\) below have two versions of the same lines/)).toBeInTheDocument();
    expect(screen.queryByRole("status", { name: "why git stopped" })).toBeNull();
  });

  it("puts the conflicts first when files are conflicted again, whatever git said before", async () => {
    renderDialog({ conflicted_files: ["a.txt"] }, { kind: "revert", target: "1234567", stopReason: "hook failed" });
    await advance();
    expect(screen.getByText(/the file\(s\) below have two versions of the same lines/)).toBeInTheDocument();
    expect(screen.queryByText("hook failed")).toBeNull();
  });
});
