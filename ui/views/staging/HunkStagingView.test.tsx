import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { FileHunksWire } from "../../commands/records";
import { installBridge, type FakeBridge, type Reply } from "../../test/bridge";
import { HunkStagingView } from "./HunkStagingView";

const REPO = "/home/me/app";
const FILE = "src/main.ts";

const SWAP = "@@ -1 +1 @@\n-old line\n+new line";
const AFTER_BLANK = "@@ -5,2 +5,3 @@\n keep\n\n+added";

const unstaged = (hunks: string[]): FileHunksWire => ({
  hunks,
  whole_file_only: false,
  staged: false,
  whole_file_reason: null,
  new_file: false,
});
const staged = (hunks: string[]): FileHunksWire => ({
  hunks,
  whole_file_only: false,
  staged: true,
  whole_file_reason: null,
  new_file: false,
});

function deferred() {
  let resolve!: (value: unknown) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function renderView(responders: Record<string, Reply>, filePath = FILE) {
  const bridge = installBridge(responders);
  const onBack = vi.fn();
  const onChanged = vi.fn();
  const view = render(
    <HunkStagingView repoPath={REPO} filePath={filePath} onBack={onBack} onChanged={onChanged} reloadKey={0} />,
  );
  const reloadWith = (key: number) =>
    view.rerender(
      <HunkStagingView repoPath={REPO} filePath={filePath} onBack={onBack} onChanged={onChanged} reloadKey={key} />,
    );
  return { bridge, onBack, onChanged, view, reloadWith };
}

/** The card of part n (from 1). */
async function card(n: number) {
  const label = await screen.findByText(new RegExp(`^part ${n} of \\d+$`));
  return label.closest<HTMLElement>("[data-hunk]")!;
}

const lineCalls = (bridge: FakeBridge) => bridge.calls.filter((call) => call.cmd !== "file_hunks");

describe("HunkStagingView loading", () => {
  it("shows its header while loading, then a card per hunk with every changed line checked", async () => {
    const answer = deferred();
    const { bridge, onBack } = renderView({ file_hunks: () => answer.promise });
    expect(screen.getByText("editing changes in")).toBeInTheDocument();
    expect(screen.getByText(FILE)).toBeInTheDocument();
    expect(
      screen.getByText(
        "every added/removed line has its own checkbox. uncheck what you don't want, then stage or discard just what's checked.",
      ),
    ).toBeInTheDocument();
    expect(screen.getByText("loading…")).toBeInTheDocument();
    expect(bridge.calls).toStrictEqual([{ cmd: "file_hunks", args: { repoPath: REPO, path: FILE } }]);

    await act(async () => answer.resolve(unstaged([SWAP, AFTER_BLANK])));
    const first = await card(1);
    expect(screen.queryByText("loading…")).not.toBeInTheDocument();
    expect(
      within(first)
        .getAllByRole("checkbox")
        .map((box) => [box.title, (box as HTMLInputElement).checked]),
    ).toStrictEqual([
      ["include this removed line", true],
      ["include this added line", true],
    ]);
    expect(within(first).getByRole("button", { name: "deselect all" })).toBeInTheDocument();
    const discard = within(first).getByRole("button", { name: "discard 2/2 lines" });
    const stage = within(first).getByRole("button", { name: "stage 2/2 lines" });
    expect(discard).toHaveAttribute("title", "throw away just the checked lines");
    expect(stage).toHaveAttribute("title", "stage just the checked lines");
    expect(within(await card(2)).getByRole("button", { name: "stage 1/1 line" })).toBeEnabled();

    await userEvent.click(screen.getByRole("button", { name: "back to changed files" }));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it("draws every line with its sign, the empty line as an empty context row, and markup as text", async () => {
    const hunk = "@@ -1,3 +1,4 @@ <i>fn</i>\n ctx\n\n+++ <b>bold</b>\n-gone\n\\ No newline at end of file";
    renderView({ file_hunks: unstaged([hunk]) });
    const rows = [...(await card(1)).querySelectorAll("[data-hunk] > div:last-child > div > div")];
    expect(rows.map((row) => row.textContent)).toStrictEqual([
      "⋯@@ -1,3 +1,4 @@ <i>fn</i>",
      " ctx",
      " ",
      "+++ <b>bold</b>",
      "−gone",
      " \\ No newline at end of file",
    ]);
    expect(document.querySelector("b, i")).toBeNull();
    expect(rows[3]!.querySelector("input")).toHaveAttribute("data-line", "3");
    expect(rows[4]!.querySelector("input")).toHaveAttribute("data-line", "4");
    expect(rows[2]!.querySelector("input")).toBeNull();
  });

  it("shows a failed first load unchanged above loading…", async () => {
    renderView({
      file_hunks: () => {
        throw "fatal: <path> is outside repository";
      },
    });
    expect((await screen.findByRole("alert")).textContent).toBe("fatal: <path> is outside repository");
    expect(screen.getByText("loading…")).toBeInTheDocument();
  });

  it.each([
    [false, "nothing unstaged left to split up in this file."],
    [true, "nothing staged left to split up in this file."],
  ])("says so when nothing is left to split (staged=%s)", async (isStaged, text) => {
    renderView({
      file_hunks: { hunks: [], whole_file_only: false, staged: isStaged, whole_file_reason: null, new_file: false },
    });
    expect(await screen.findByText(text)).toBeInTheDocument();
  });
});

describe("HunkStagingView selection", () => {
  it("counts what is checked, fades and disables at zero, and flips with the select link", async () => {
    renderView({ file_hunks: unstaged([SWAP]) });
    const first = await card(1);
    const [removed, added] = within(first).getAllByRole("checkbox");
    await userEvent.click(removed!);
    expect(within(first).getByRole("button", { name: "stage 1/2 lines" })).toBeEnabled();
    expect(within(first).getByRole("button", { name: "select all" })).toBeInTheDocument();
    const text = removed!.closest("div")!.lastElementChild as HTMLElement;
    expect(text.getAttribute("style")).toContain("45%");
    expect(added!.closest("div")!.lastElementChild!.getAttribute("style")).toBeNull();

    await userEvent.click(added!);
    for (const name of ["discard 0/2 lines", "stage 0/2 lines"]) {
      const button = within(first).getByRole("button", { name });
      expect(button).toBeDisabled();
      expect(button.style.opacity).toBe("0.4");
    }

    await userEvent.click(within(first).getByRole("button", { name: "select all" }));
    expect(within(first).getByRole("button", { name: "stage 2/2 lines" })).toBeEnabled();
    await userEvent.click(within(first).getByRole("button", { name: "deselect all" }));
    expect(within(first).getByRole("button", { name: "stage 0/2 lines" })).toBeDisabled();
    expect(
      within(first)
        .getAllByRole("checkbox")
        .every((box) => !(box as HTMLInputElement).checked),
    ).toBe(true);
  });

  it("reads line in the singular only when the hunk has one changed line", async () => {
    renderView({ file_hunks: unstaged([AFTER_BLANK]) });
    const first = await card(1);
    await userEvent.click(within(first).getByRole("checkbox"));
    expect(within(first).getByRole("button", { name: "stage 0/1 line" })).toBeDisabled();
  });
});

describe("HunkStagingView line actions", () => {
  it("stages the checked lines of the card pressed, then draws the file as it reads after", async () => {
    const answers = [unstaged([SWAP, AFTER_BLANK]), unstaged([SWAP])];
    const { bridge, onChanged } = renderView({ file_hunks: () => answers.shift(), stage_hunk_lines: null });
    await userEvent.click(within(await card(2)).getByRole("button", { name: "stage 1/1 line" }));

    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(1));
    expect(lineCalls(bridge)).toStrictEqual([
      { cmd: "stage_hunk_lines", args: { repoPath: REPO, path: FILE, hunkIndex: 1, lines: [3], hunk: AFTER_BLANK } },
    ]);
    expect(screen.getByText("part 1 of 1")).toBeInTheDocument();
  });

  it("marks the running hunk and holds every other hunk's buttons until it answers", async () => {
    const staging = deferred();
    renderView({ file_hunks: unstaged([SWAP, AFTER_BLANK]), stage_hunk_lines: () => staging.promise });
    const first = await card(1);
    const second = await card(2);
    await userEvent.click(within(first).getByRole("button", { name: "stage 2/2 lines" }));

    const running = within(first).getAllByRole("button", { name: "…" });
    expect(running).toHaveLength(2);
    for (const button of running) expect(button).toBeDisabled();
    const other = within(second).getByRole("button", { name: "stage 1/1 line" });
    expect(other).toBeDisabled();
    expect(other.style.opacity).toBe("0.4");
    expect(running[1]!.style.opacity).toBe("1");

    await act(async () => staging.resolve(null));
    await waitFor(() => expect(within(second).getByRole("button", { name: "stage 1/1 line" })).toBeEnabled());
  });

  it("shows a refusal unchanged, keeps the selection, and clears it when the next action starts", async () => {
    const refusal = "that change isn't there anymore, the file may have changed. refresh and try again.";
    const answers: Array<() => unknown> = [
      () => {
        throw refusal;
      },
      () => deferred().promise,
    ];
    const { onChanged } = renderView({ file_hunks: unstaged([SWAP]), stage_hunk_lines: () => answers.shift()!() });
    const first = await card(1);
    await userEvent.click(within(first).getAllByRole("checkbox")[0]!);
    await userEvent.click(within(first).getByRole("button", { name: "stage 1/2 lines" }));

    expect((await screen.findByRole("alert")).textContent).toBe(refusal);
    expect(within(first).getByRole("button", { name: "stage 1/2 lines" })).toBeEnabled();
    expect(onChanged).not.toHaveBeenCalled();

    await userEvent.click(within(first).getByRole("button", { name: "stage 1/2 lines" }));
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("discards only after the confirmation, with k of m lines in its message", async () => {
    const hunk = "@@ -1,2 +1,2 @@\n-a\n-b\n+c";
    const { bridge, onChanged } = renderView({ file_hunks: unstaged([hunk]), discard_hunk_lines: null });
    const first = await card(1);
    const boxes = within(first).getAllByRole("checkbox");
    await userEvent.click(boxes[0]!);
    await userEvent.click(boxes[2]!);
    await userEvent.click(within(first).getByRole("button", { name: "discard 1/3 lines" }));

    const dialog = await screen.findByRole("dialog", { name: "discard for good?" });
    expect(
      within(dialog).getByText(`this throws away 1/3 lines in "${FILE}". it can't be brought back.`),
    ).toBeInTheDocument();
    expect(lineCalls(bridge)).toStrictEqual([]);
    await userEvent.click(within(dialog).getByRole("button", { name: "cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(lineCalls(bridge)).toStrictEqual([]);

    await userEvent.click(within(first).getByRole("button", { name: "discard 1/3 lines" }));
    await userEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "discard" }));
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(1));
    expect(lineCalls(bridge)).toStrictEqual([
      { cmd: "discard_hunk_lines", args: { repoPath: REPO, path: FILE, hunkIndex: 0, lines: [2], hunk } },
    ]);
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
  });

  it.each([
    [
      "every line of an untracked file deletes it, and the view closes without reading it again",
      "@@ -0,0 +1 @@\n+only line",
      true,
      [] as number[],
      "discard 1/1 line",
      `this throws away 1/1 line in "${FILE}", every line it has, so the file itself is deleted. it can't be brought back.`,
      true,
    ],
    [
      "some lines of an untracked file keep it, and the view reads it again",
      "@@ -0,0 +1,2 @@\n+one\n+two",
      true,
      [1],
      "discard 1/2 lines",
      `this throws away 1/2 lines in "${FILE}". it can't be brought back.`,
      false,
    ],
    [
      "every line of a tracked file's hunk keeps the file",
      "@@ -1,2 +1 @@\n-a\n-b\n+c",
      false,
      [] as number[],
      "discard 3/3 lines",
      `this throws away 3/3 lines in "${FILE}". it can't be brought back.`,
      false,
    ],
    [
      "every line given to an empty tracked file keeps the file, empty",
      "@@ -0,0 +1 @@\n+only line",
      false,
      [] as number[],
      "discard 1/1 line",
      `this throws away 1/1 line in "${FILE}". it can't be brought back.`,
      false,
    ],
  ])("a discard of %s", async (_name, hunk, newFile, uncheck, button, message, fileGoes) => {
    const { bridge, onBack, onChanged } = renderView({
      file_hunks: { ...unstaged([hunk]), new_file: newFile },
      discard_hunk_lines: null,
    });
    const first = await card(1);
    const boxes = within(first).getAllByRole("checkbox");
    for (const box of uncheck) await userEvent.click(boxes[box]!);
    await userEvent.click(within(first).getByRole("button", { name: button }));
    const dialog = await screen.findByRole("dialog", { name: "discard for good?" });
    expect(within(dialog).getByText(message)).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole("button", { name: "discard" }));
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(1));
    expect(onBack).toHaveBeenCalledTimes(fileGoes ? 1 : 0);
    expect(bridge.calls.filter((call) => call.cmd === "file_hunks")).toHaveLength(fileGoes ? 1 : 2);
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("offers only unstaging for staged lines", async () => {
    const { bridge } = renderView({ file_hunks: staged([SWAP]), unstage_hunk_lines: null });
    expect(
      await screen.findByText(
        "nothing unstaged here, these lines are already staged (probably from undoing a commit). uncheck what you don't want, then unstage just what's checked.",
      ),
    ).toBeInTheDocument();
    const first = await card(1);
    expect(within(first).queryByRole("button", { name: /^(stage|discard)/ })).not.toBeInTheDocument();
    const unstage = within(first).getByRole("button", { name: "unstage 2/2 lines" });
    expect(unstage).toHaveAttribute("title", "unstage just the checked lines, the working tree is untouched");
    await userEvent.click(unstage);
    await waitFor(() => expect(lineCalls(bridge)).toHaveLength(1));
    expect(lineCalls(bridge)[0]).toStrictEqual({
      cmd: "unstage_hunk_lines",
      args: { repoPath: REPO, path: FILE, hunkIndex: 0, lines: [1, 2], hunk: SWAP },
    });
  });
});

describe("HunkStagingView and a file changed outside", () => {
  const OTHER = "@@ -2,2 +2,3 @@\n y\n z\n+other";
  const rowTexts = (element: HTMLElement) =>
    [...element.querySelectorAll("[data-line]")].map((box) => box.closest("div")!.textContent);

  it("draws the file's new lines for a new reload key, keeping what was unticked in an unchanged hunk", async () => {
    const answers = [unstaged([SWAP, AFTER_BLANK]), unstaged([SWAP, OTHER])];
    const { reloadWith } = renderView({ file_hunks: () => answers.shift() });
    const first = await card(1);
    await userEvent.click(within(first).getAllByRole("checkbox")[0]!);
    expect(rowTexts(await card(2))).toStrictEqual(["+added"]);

    act(() => reloadWith(1));
    await waitFor(() =>
      expect(rowTexts(document.querySelector<HTMLElement>('[data-hunk="1"]')!)).toStrictEqual(["+other"]),
    );
    expect(within(await card(1)).getByRole("button", { name: "stage 1/2 lines" })).toBeInTheDocument();
  });
});

describe("HunkStagingView whole file", () => {
  const binary = (isStaged: boolean): FileHunksWire => ({
    hunks: [],
    whole_file_only: true,
    staged: isStaged,
    whole_file_reason: "binary",
    new_file: false,
  });
  const sentence =
    "this file changed, but it can't be split into parts. it's likely binary (an image, a compiled file, .DS_Store...), which git only tracks as \"changed\" or not, never line by line.";

  it("stages a binary file whole and goes back", async () => {
    const { bridge, onBack } = renderView({ file_hunks: binary(false), stage_file: null }, "logo.png");
    expect(await screen.findByText(`${sentence} stage or discard the whole file instead:`)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "discard whole file" })).toBeEnabled();
    await userEvent.click(screen.getByRole("button", { name: "stage whole file" }));
    await waitFor(() => expect(onBack).toHaveBeenCalledTimes(1));
    expect(lineCalls(bridge)).toStrictEqual([{ cmd: "stage_file", args: { repoPath: REPO, path: "logo.png" } }]);
  });

  it.each([
    [
      "type_change",
      "this file changed type: a file became a symbolic link, or the other way round. git only takes that whole, never line by line.",
    ],
    ["folder", "this is a folder git doesn't track yet, so it has no lines to pick: staging it adds every file in it."],
  ] as const)("says what a change of reason %s is, with the whole-file buttons", async (reason, said) => {
    renderView({ file_hunks: { ...binary(false), whole_file_reason: reason } }, "item");
    expect(await screen.findByText(`${said} stage or discard the whole file instead:`)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "stage whole file" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "discard whole file" })).toBeEnabled();
  });

  it("offers only unstaging for a staged binary file", async () => {
    const { bridge } = renderView({ file_hunks: binary(true), unstage_file: null }, "logo.png");
    expect(await screen.findByText(`${sentence} unstage the whole file instead:`)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /^(stage|discard) whole file$/ })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "unstage whole file" }));
    await waitFor(() => expect(lineCalls(bridge)).toHaveLength(1));
    expect(lineCalls(bridge)[0]).toStrictEqual({ cmd: "unstage_file", args: { repoPath: REPO, path: "logo.png" } });
  });

  it("discards the whole file after its confirmation, marking the running button", async () => {
    const discarding = deferred();
    const { bridge, onBack } = renderView(
      { file_hunks: binary(false), discard_file: () => discarding.promise },
      "logo.png",
    );
    await userEvent.click(await screen.findByRole("button", { name: "discard whole file" }));
    const dialog = await screen.findByRole("dialog", { name: "discard for good?" });
    expect(
      within(dialog).getByText('this throws away every unstaged change in "logo.png". it can\'t be brought back.'),
    ).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole("button", { name: "discard" }));

    const running = await screen.findByRole("button", { name: "…" });
    const stage = screen.getByRole("button", { name: "stage whole file" });
    expect(running).toBeDisabled();
    expect(stage).toBeDisabled();
    expect(stage.style.opacity).toBe("0.4");
    expect(lineCalls(bridge)).toStrictEqual([{ cmd: "discard_file", args: { repoPath: REPO, path: "logo.png" } }]);

    await act(async () => discarding.reject("couldn't remove logo.png: Permission denied"));
    expect((await screen.findByRole("alert")).textContent).toBe("couldn't remove logo.png: Permission denied");
    expect(onBack).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "discard whole file" })).toBeEnabled();
  });
});

describe("HunkStagingView at scale", () => {
  const ROW = 19.2;
  // A hunk of 10,000 changed lines: line 0 is the header, then added lines at odd numbers, removed at even.
  const body = Array.from({ length: 10_000 }, (_, i) => (i % 2 === 0 ? `+added ${i}` : `-removed ${i}`));
  const BIG = `@@ -1,5000 +1,5000 @@\n${body.join("\n")}`;

  /** The line list of a card: its last child, holding one padded block of rows. */
  const listOf = (hunkCard: HTMLElement) => hunkCard.lastElementChild as HTMLElement;
  const box = (hunkCard: HTMLElement, line: number) =>
    hunkCard.querySelector<HTMLInputElement>(`input[data-line="${line}"]`);
  const mountedLines = (hunkCard: HTMLElement) =>
    [...hunkCard.querySelectorAll<HTMLInputElement>("input[data-line]")].map((input) => Number(input.dataset.line));
  const stageButton = (hunkCard: HTMLElement) =>
    hunkCard.querySelector<HTMLButtonElement>("button[data-action=stage]")!;

  /** Scrolls so that row `row` of the card's list is at the window's top, and lets the list follow. */
  async function scrollTo(hunkCard: HTMLElement, row: number) {
    const top = -row * ROW;
    vi.spyOn(listOf(hunkCard), "getBoundingClientRect").mockReturnValue({ top, bottom: top + 10_001 * ROW } as DOMRect);
    await act(async () => {
      fireEvent.scroll(document);
      await new Promise((resolve) => requestAnimationFrame(resolve));
    });
  }

  it("mounts only the rows near the window and keeps the list's full height as it scrolls", async () => {
    renderView({ file_hunks: unstaged([BIG]) });
    const first = await card(1);
    const list = listOf(first);
    const block = list.firstElementChild as HTMLElement;
    // The list holds the height of every row; each mounted row sits at its own number's place.
    const height = () => parseFloat(list.style.height);
    const placed = () =>
      [...block.children].every((row) => {
        const line = Number(row.querySelector("input")?.dataset.line ?? 0);
        return Math.abs(parseFloat((row as HTMLElement).style.top) - line * ROW) < 1e-6;
      });

    expect(mountedLines(first)[0]).toBe(1);
    expect(placed()).toBe(true);
    expect(block.childElementCount).toBeLessThan(200);
    expect(box(first, 5_000)).toBeNull();
    expect(height()).toBeCloseTo(10_001 * ROW, 3);

    await scrollTo(first, 5_000);
    const lines = mountedLines(first);
    expect(lines).toContain(5_000);
    expect(lines).not.toContain(1);
    expect(block.childElementCount).toBeLessThan(200);
    expect(placed()).toBe(true);
    expect(height()).toBeCloseTo(10_001 * ROW, 3);

    await scrollTo(first, 10_000);
    expect(mountedLines(first).at(-1)).toBe(10_000);
    expect(placed()).toBe(true);
    expect(height()).toBeCloseTo(10_001 * ROW, 3);
  });

  it("keeps the focused line's row while it is scrolled out of reach, so the keyboard keeps its place", async () => {
    renderView({ file_hunks: unstaged([BIG]) });
    const first = await card(1);
    act(() => box(first, 3)!.focus());
    await scrollTo(first, 6_000);
    expect(box(first, 3)).toBe(document.activeElement);
    expect(mountedLines(first)).toContain(6_000);
    // Space on the focused box still toggles its line.
    await userEvent.keyboard(" ");
    expect(box(first, 3)!.checked).toBe(false);
    expect(stageButton(first).textContent).toBe("stage 9999/10000 lines");

    act(() => box(first, 6_000)!.focus());
    expect(box(first, 3)).toBeNull();
    expect(box(first, 6_000)).toBe(document.activeElement);
  });

  it("keeps every one of 10,000 changed lines selectable and sends exactly the checked ones", async () => {
    const { bridge } = renderView({ file_hunks: unstaged([BIG]), stage_hunk_lines: null });
    const first = await card(1);
    const seen = new Set<number>();
    for (let row = 0; row <= 10_000; row += 100) {
      await scrollTo(first, row);
      for (const line of mountedLines(first)) seen.add(line);
    }
    expect(seen.size).toBe(10_000);

    await scrollTo(first, 5_000);
    fireEvent.click(box(first, 5_000)!);
    expect(box(first, 5_000)!.checked).toBe(false);
    expect(box(first, 5_001)!.checked).toBe(true);
    // Role queries over many rows are slow in jsdom; the bar's buttons are found directly.
    expect(stageButton(first).textContent).toBe("stage 9999/10000 lines");
    fireEvent.click(stageButton(first));

    await waitFor(() => expect(lineCalls(bridge)).toHaveLength(1));
    const sent = lineCalls(bridge)[0]!.args.lines as number[];
    expect(sent).toHaveLength(9_999);
    expect(sent).not.toContain(5_000);
    expect(sent[0]).toBe(1);
  }, 120_000);

  it("counts lines the select link changed out of sight, and sends a selection made far apart whole and in order", async () => {
    const { bridge } = renderView({ file_hunks: unstaged([BIG]), stage_hunk_lines: null });
    const first = await card(1);
    const select = () => first.querySelector<HTMLButtonElement>("button[data-action=select]")!;

    fireEvent.click(select());
    expect(stageButton(first).textContent).toBe("stage 0/10000 lines");
    await scrollTo(first, 7_000);
    expect(box(first, 7_000)!.checked).toBe(false);
    fireEvent.click(box(first, 7_000)!);
    await scrollTo(first, 0);
    fireEvent.click(box(first, 20)!);
    await scrollTo(first, 9_990);
    fireEvent.click(box(first, 9_999)!);
    expect(stageButton(first).textContent).toBe("stage 3/10000 lines");

    // Back where the first line was checked: it was unmounted meanwhile and comes back checked.
    await scrollTo(first, 7_000);
    expect(box(first, 7_000)!.checked).toBe(true);
    expect(box(first, 7_001)!.checked).toBe(false);

    fireEvent.click(select());
    expect(stageButton(first).textContent).toBe("stage 10000/10000 lines");
    expect(box(first, 7_001)!.checked).toBe(true);
    await scrollTo(first, 3_000);
    expect(box(first, 3_000)!.checked).toBe(true);
    fireEvent.click(select());
    expect(box(first, 3_000)!.checked).toBe(false);
    fireEvent.click(box(first, 3_000)!);
    await scrollTo(first, 7_000);
    fireEvent.click(box(first, 7_000)!);
    await scrollTo(first, 0);
    fireEvent.click(box(first, 1)!);

    fireEvent.click(stageButton(first));
    await waitFor(() => expect(lineCalls(bridge)).toHaveLength(1));
    expect(lineCalls(bridge)[0]!.args).toMatchObject({ hunkIndex: 0, lines: [3_000, 7_000, 1] });
  }, 120_000);
});
