import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { FileStatus } from "../../commands/records";
import { StagingArea, statusLabelColor, type StagingAreaProps } from "./StagingArea";

const file = (path: string, staged: boolean, statusLabel: string): FileStatus => ({ path, staged, statusLabel });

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
  ])("colours the label %s with %s", (label, colour) => {
    expect(statusLabelColor(label)).toBe(colour);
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
  ])("with %s the button reads the count and is enabled only when it can commit", async (_l, staged, message, label, enabled) => {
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
  });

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
