import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { FileStatus } from "../../commands/records";
import {
  FILE_ROW_HEIGHT_PX,
  LOSSY_PATH_TITLE,
  StagingArea,
  statusLabelColor,
  type StagingAreaProps,
} from "./StagingArea";

const file = (path: string, staged: boolean, statusLabel: string, pathLossy = false): FileStatus => ({
  path,
  staged,
  statusLabel,
  pathLossy,
});

function renderArea(props: Partial<StagingAreaProps> = {}) {
  const callbacks = { onToggle: vi.fn(), onOpenFile: vi.fn(), onMessageChange: vi.fn(), onCommit: vi.fn() };
  render(<StagingArea files={[]} message="" busy={false} {...callbacks} {...props} />);
  return callbacks;
}

const commitButton = () => screen.getByRole("button", { name: /^commit/ });

describe("StagingArea", () => {
  it("shows the clean state with a disabled commit button", () => {
    renderArea({ message: "fix it" });
    expect(screen.getByText("staging area")).toBeInTheDocument();
    expect(
      screen.getByText(
        "checking a file stages all of it. git only commits what's staged, not everything that changed. click a row to see exactly what changed, and stage or discard it piece by piece.",
      ),
    ).toBeInTheDocument();
    expect(screen.getByText("no changed files, your working directory is clean.")).toBeInTheDocument();
    expect(screen.queryByRole("list")).not.toBeInTheDocument();
    expect(commitButton()).toHaveTextContent(/^commit$/);
    expect(commitButton()).toBeDisabled();
    expect(screen.getByRole("textbox", { name: "commit message" })).toHaveAttribute("placeholder", "commit message");
  });

  it("lists the files in order, paths as text, each with its checkbox, label and dot", () => {
    const files = [
      file("src/<em>app</em>.ts", true, "modified (+ more unstaged)"),
      file("notes/", false, "untracked"),
      file("gone.txt", true, "staged"),
    ];
    renderArea({ files });
    const rows = screen.getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toStrictEqual([
      "src/<em>app</em>.tsmodified (+ more unstaged)▸",
      "notes/untracked▸",
      "gone.txtstaged▸",
    ]);
    expect(document.querySelector("em")).toBeNull();
    expect(screen.getByRole("checkbox", { name: "src/<em>app</em>.ts" })).toBeChecked();
    expect(screen.getByRole("checkbox", { name: "notes/" })).not.toBeChecked();
    const dot = rows[0]!.querySelector("span")!;
    expect(dot.style.background).toBe("var(--lane-2)");
  });

  it.each([
    ["untracked", "var(--lane-4)"],
    ["staged", "var(--lane-3)"],
    ["modified", "var(--lane-2)"],
    ["deleted", "var(--lane-8)"],
    ["modified (+ more unstaged)", "var(--lane-2)"],
    ["changed", "var(--lane-2)"],
    ["conflicted", "var(--lane-8)"],
    ["staged (+ deleted unstaged)", "var(--lane-2)"],
    ["type changed", "var(--lane-2)"],
  ])("colours the label %s with %s", (label, colour) => {
    expect(statusLabelColor(label)).toBe(colour);
  });

  it("marks a name that isn't UTF-8 and never toggles it, beside another file that reads the same", async () => {
    const lossy = file("caf\uFFFD.txt", false, "modified", true);
    const real = file("other.txt", false, "modified");
    const callbacks = renderArea({ files: [lossy, { ...lossy }, real] });
    const rows = screen.getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toStrictEqual([
      "caf\uFFFD.txtname isn't UTF-8modified▸",
      "caf\uFFFD.txtname isn't UTF-8modified▸",
      "other.txtmodified▸",
    ]);
    const [box] = screen.getAllByRole("checkbox", { name: "caf\uFFFD.txt" });
    expect(box).toBeDisabled();
    expect(box).toHaveAttribute("title", LOSSY_PATH_TITLE);
    expect(within(rows[0]!).getByText("name isn't UTF-8")).toHaveAttribute("title", LOSSY_PATH_TITLE);
    await userEvent.click(box!);
    expect(callbacks.onToggle).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole("checkbox", { name: "other.txt" }));
    expect(callbacks.onToggle).toHaveBeenCalledExactlyOnceWith(real);
  });

  it("toggles from the checkbox without opening the file, and opens the file from the rest of the row", async () => {
    const a = file("a.txt", false, "modified");
    const callbacks = renderArea({ files: [a] });
    await userEvent.click(screen.getByRole("checkbox", { name: "a.txt" }));
    expect(callbacks.onToggle).toHaveBeenCalledExactlyOnceWith(a);
    expect(callbacks.onOpenFile).not.toHaveBeenCalled();

    await userEvent.click(screen.getByText("a.txt"));
    await userEvent.click(screen.getByText("modified"));
    expect(callbacks.onOpenFile).toHaveBeenCalledTimes(2);
    expect(callbacks.onOpenFile).toHaveBeenCalledWith(a);
    expect(callbacks.onToggle).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["nothing staged", [false, false], "fix", "commit", false],
    ["one staged, a message of spaces", [true, false], "   ", "commit 1 file", false],
    ["one staged, an empty message", [true], "", "commit 1 file", false],
    ["one staged with a message", [true, false], "fix", "commit 1 file", true],
    ["three staged with a message", [true, true, true], " fix ", "commit 3 files", true],
  ])(
    "with %s the button reads the count and is enabled only when it can commit",
    async (_l, staged, message, label, enabled) => {
      const files = staged.map((isStaged, i) => file(`f${i}.txt`, isStaged, isStaged ? "staged" : "modified"));
      const callbacks = renderArea({ files, message });
      expect(commitButton()).toHaveTextContent(new RegExp(`^${label}$`));
      if (enabled) {
        expect(commitButton()).toBeEnabled();
        await userEvent.click(commitButton());
        expect(callbacks.onCommit).toHaveBeenCalledTimes(1);
      } else {
        expect(commitButton()).toBeDisabled();
        expect(commitButton().style.opacity).toBe("0.4");
      }
    },
  );

  it("hands on the whole new message", () => {
    const callbacks = renderArea({ message: "fi" });
    fireEvent.change(screen.getByRole("textbox", { name: "commit message" }), { target: { value: "fix\nbody" } });
    expect(callbacks.onMessageChange).toHaveBeenCalledExactlyOnceWith("fix\nbody");
  });

  it("locks the checkboxes, message and button while a commit runs, but rows still open", async () => {
    const a = file("a.txt", true, "staged");
    const callbacks = renderArea({ files: [a], message: "fix", busy: true });
    expect(screen.getByRole("checkbox", { name: "a.txt" })).toBeDisabled();
    expect(screen.getByRole("textbox", { name: "commit message" })).toBeDisabled();
    expect(commitButton()).toBeDisabled();
    await userEvent.click(screen.getByText("a.txt"));
    expect(callbacks.onOpenFile).toHaveBeenCalledExactlyOnceWith(a);
  });
});

describe("StagingArea with many changed files", () => {
  const MANY = 20_000;
  const many = () =>
    Array.from({ length: MANY }, (_, i) =>
      file(`dir/file${String(i).padStart(5, "0")}.txt`, i % 3 === 0, i % 3 === 0 ? "staged" : "modified"),
    );
  const list = () => screen.getByRole("list");
  const mounted = () => [...list().querySelectorAll("li")].map((row) => row.getAttribute("data-path")!);
  const box = (i: number) =>
    list().querySelector<HTMLInputElement>(`li[data-path="dir/file${String(i).padStart(5, "0")}.txt"] input`);

  /** Scrolls so that row `row` is at the window's top, and lets the list follow. */
  async function scrollTo(row: number) {
    const top = -row * FILE_ROW_HEIGHT_PX;
    vi.spyOn(list(), "getBoundingClientRect").mockReturnValue({
      top,
      bottom: top + MANY * FILE_ROW_HEIGHT_PX,
    } as DOMRect);
    await act(async () => {
      fireEvent.scroll(document);
      await new Promise((resolve) => requestAnimationFrame(resolve));
    });
  }

  it("mounts only the rows near the window, each at its place, under a list as tall as all of them", async () => {
    const files = many();
    renderArea({ files, message: "m" });
    expect(list().style.height).toBe(`${MANY * FILE_ROW_HEIGHT_PX}px`);
    expect(mounted().length).toBeLessThanOrEqual(150);
    expect(mounted()[0]).toBe(files[0]!.path);
    // The count covers every file, mounted or not.
    expect(commitButton()).toHaveTextContent(`commit ${files.filter((f) => f.staged).length} files`);

    await scrollTo(12_345);
    expect(mounted()).toContain(files[12_345]!.path);
    expect(mounted()).not.toContain(files[0]!.path);
    expect(mounted().length).toBeLessThanOrEqual(150);
    for (const row of list().querySelectorAll("li")) {
      const index = files.findIndex((f) => f.path === row.getAttribute("data-path"));
      expect((row as HTMLElement).style.top).toBe(`${index * FILE_ROW_HEIGHT_PX}px`);
    }
    await scrollTo(MANY - 1);
    expect(mounted().at(-1)).toBe(files[MANY - 1]!.path);
  });

  it("stages, unstages and opens a far row with the right file", async () => {
    const files = many();
    const callbacks = renderArea({ files });
    await scrollTo(15_000);
    fireEvent.click(box(15_000)!);
    expect(callbacks.onToggle).toHaveBeenCalledExactlyOnceWith(files[15_000]);
    expect(callbacks.onOpenFile).not.toHaveBeenCalled();
    fireEvent.click(box(15_001)!);
    expect(callbacks.onToggle).toHaveBeenLastCalledWith(files[15_001]);
    fireEvent.click(screen.getByText(files[15_002]!.path));
    expect(callbacks.onOpenFile).toHaveBeenCalledExactlyOnceWith(files[15_002]);
  });

  it("keeps the focused row mounted while scrolled away, across a new status, so the keyboard keeps its place", async () => {
    const files = many();
    const callbacks = { onToggle: vi.fn(), onOpenFile: vi.fn(), onMessageChange: vi.fn(), onCommit: vi.fn() };
    const { rerender } = render(<StagingArea files={files} message="" busy={false} {...callbacks} />);
    act(() => box(4)!.focus());
    await scrollTo(10_000);
    expect(box(4)).toBe(document.activeElement);
    expect(mounted()).toContain(files[10_000]!.path);
    await userEvent.keyboard(" ");
    expect(callbacks.onToggle).toHaveBeenCalledExactlyOnceWith(files[4]);

    // The new status after staging it: the row is still there, still focused, and shows its new state.
    const next = files.map((f, i) => (i === 4 ? { ...f, staged: true, statusLabel: "staged" } : { ...f }));
    rerender(<StagingArea files={next} message="" busy={false} {...callbacks} />);
    expect(box(4)).toBe(document.activeElement);
    expect(box(4)!.checked).toBe(true);

    act(() => box(10_000)!.focus());
    expect(box(4)).toBeNull();
  });

  it("follows the focused row and the clicked rows to their new places when a new status moves them", async () => {
    const files = many();
    const callbacks = { onToggle: vi.fn(), onOpenFile: vi.fn(), onMessageChange: vi.fn(), onCommit: vi.fn() };
    const { rerender } = render(<StagingArea files={files} message="" busy={false} {...callbacks} />);
    act(() => box(4)!.focus());
    await scrollTo(10_000);

    // Two new files sort before every other: each row moves two places down, each file is a new record.
    const moved = [
      file("a-new.txt", false, "untracked"),
      file("b-new.txt", false, "untracked"),
      ...files.map((f) => ({ ...f })),
    ];
    rerender(<StagingArea files={moved} message="" busy={false} {...callbacks} />);
    expect(box(4)).toBe(document.activeElement);
    expect(box(4)!.closest("li")!.style.top).toBe(`${6 * FILE_ROW_HEIGHT_PX}px`);
    await userEvent.keyboard(" ");
    expect(callbacks.onToggle.mock.lastCall![0]).toBe(moved[6]);
    fireEvent.click(box(10_000)!);
    expect(callbacks.onToggle.mock.lastCall![0]).toBe(moved[10_002]);
    fireEvent.click(screen.getByText(files[10_001]!.path));
    expect(callbacks.onOpenFile.mock.lastCall![0]).toBe(moved[10_003]);

    // The focused file gone from the status (committed, say): no row is held any more, and none is out of reach.
    act(() => box(4)!.focus());
    const without = moved.filter((f) => f.path !== files[4]!.path);
    rerender(<StagingArea files={without} message="" busy={false} {...callbacks} />);
    expect(box(4)).toBeNull();
    expect(mounted().every((path) => Math.abs(without.findIndex((f) => f.path === path) - 10_000) < 150)).toBe(true);
  });
});
