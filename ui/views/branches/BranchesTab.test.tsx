import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { BranchInfo } from "../../commands/records";
import { BranchesTab, type BranchesTabProps } from "./BranchesTab";

const branch = (name: string, isCurrent = false, upstream: string | null = null, upstreamGone = false): BranchInfo => ({
  name,
  isCurrent,
  upstream,
  ahead: 0,
  behind: 0,
  upstreamGone,
});

const THREE = [branch("feature", false, "origin/feature"), branch("main", true, "origin/main"), branch("topic")];

function renderTab(props: Partial<BranchesTabProps> = {}) {
  const callbacks = {
    onSwitch: vi.fn(),
    onCreate: vi.fn(),
    onPickMergeTarget: vi.fn(),
    onPickRebaseTarget: vi.fn(),
  };
  const base: BranchesTabProps = {
    branches: THREE,
    busy: false,
    mergeBusy: false,
    rebaseBusy: false,
    touring: false,
    ...callbacks,
    ...props,
  };
  const view = render(<BranchesTab {...base} />);
  const rerender = (next: Partial<BranchesTabProps>) => view.rerender(<BranchesTab {...base} {...next} />);
  return { ...callbacks, rerender };
}

const rows = () => Array.from(document.querySelectorAll<HTMLButtonElement>("button[data-branch]"));
const rowNamed = (name: string) => rows().find((row) => row.dataset.branch === name)!;
/** The row's name, the place a user clicks. */
const rowText = (name: string) => within(rowNamed(name)).getByText(name);
const nameInput = () => screen.getByPlaceholderText("new-branch-name");
const createButton = () => screen.getByRole("button", { name: "create & switch" });
const startSelect = () => screen.getByRole("combobox", { name: "starting from" }) as HTMLSelectElement;
const mergeSelect = (current: string) =>
  screen.getByRole("combobox", { name: `merge into ${current}` }) as HTMLSelectElement;
const rebaseSelect = (current: string) =>
  screen.getByRole("combobox", { name: `rebase ${current} onto` }) as HTMLSelectElement;
/** The options a user sees on opening the select (it holds them only while in use). */
function optionTexts(select: HTMLSelectElement) {
  fireEvent.focus(select);
  const texts = Array.from(select.options).map((option) => option.textContent);
  fireEvent.blur(select);
  return texts;
}
/** Opens the select and picks a value, as a user does. */
function choose(select: HTMLSelectElement, value: string) {
  fireEvent.focus(select);
  fireEvent.change(select, { target: { value } });
  fireEvent.blur(select);
}

describe("BranchesTab", () => {
  it("draws the heading, the list with the current branch marked, and the create box", () => {
    renderTab();
    expect(screen.getByText("branches")).toBeInTheDocument();
    expect(
      screen.getByText(
        "click a branch to switch to it. git blocks the switch (nothing is lost) if you have uncommitted changes that would conflict with it.",
      ),
    ).toBeInTheDocument();
    expect(rows().map((row) => row.textContent)).toStrictEqual([
      "featuretracks origin/feature",
      "maincurrenttracks origin/main",
      "topic",
    ]);
    const [feature, main, topic] = rows();
    expect(main).toBeDisabled();
    expect(feature).toBeEnabled();
    expect(topic).toBeEnabled();
    expect(main!.style.background).toBe("color-mix(in srgb, var(--lane-1) 10%, var(--surface-1))");
    expect(feature!.style.background).toBe("var(--surface-0)");
    expect(feature!.style.borderTop).toBe("");
    expect(main!.style.borderTop).toBe("1px solid var(--border)");
    expect(screen.getByText("create a new branch")).toBeInTheDocument();
    expect(optionTexts(startSelect())).toStrictEqual(["feature", "main (current)", "topic"]);
    expect(startSelect().value).toBe("main");
    expect(createButton()).toBeDisabled();
    expect(document.querySelector("[data-tour='branches-tab']")).not.toBeNull();
  });

  it("renders branch and upstream names as text", () => {
    renderTab({ branches: [branch("<b>main</b>", true, "<i>up</i>"), branch("<img src=x onerror=alert(1)>")] });
    expect(document.querySelector("b, i, img")).toBeNull();
    expect(rows()[0]).toHaveTextContent("<b>main</b>currenttracks <i>up</i>");
    expect(screen.getByText("merge into <b>main</b>")).toBeInTheDocument();
  });

  it("says of an upstream deleted on the remote that it is gone", () => {
    renderTab({ branches: [branch("main", true, "origin/main"), branch("old", false, "origin/old", true)] });
    expect(rows()[0]).toHaveTextContent(/^maincurrenttracks origin\/main$/);
    expect(rows()[1]).toHaveTextContent("oldtracks origin/old (gone from the remote)");
    expect(
      within(rows()[1]!).getByTitle("origin/old no longer exists on the remote: it was deleted there"),
    ).toBeVisible();
  });

  it("switches on a click of another row, never of the current one or while busy", async () => {
    const { onSwitch, rerender } = renderTab();
    await userEvent.click(rowText("topic"));
    expect(onSwitch).toHaveBeenCalledExactlyOnceWith("topic");
    await userEvent.click(rowText("main"));
    expect(onSwitch).toHaveBeenCalledTimes(1);

    rerender({ busy: true });
    expect(rows().every((row) => row.disabled)).toBe(true);
    expect(rows().map((row) => row.style.opacity)).toStrictEqual(["0.5", "", "0.5"]);
    fireEvent.click(rowText("feature"));
    expect(onSwitch).toHaveBeenCalledTimes(1);
  });

  it("checks the trimmed name as it is typed, and creates from the current branch by default", async () => {
    const { onCreate } = renderTab();
    const input = nameInput();
    await userEvent.type(input, "bad..name");
    expect(screen.getByRole("alert")).toHaveTextContent('can\'t contain "..".');
    expect(input.style.borderColor).toBe("var(--danger)");
    expect(createButton()).toBeDisabled();

    await userEvent.clear(input);
    await userEvent.type(input, "   ");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(input.style.borderColor).toBe("var(--border)");
    expect(createButton()).toBeDisabled();

    await userEvent.clear(input);
    await userEvent.type(input, "  login-form ");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(createButton()).toBeEnabled();
    await userEvent.click(createButton());
    expect(onCreate).toHaveBeenCalledExactlyOnceWith("login-form", "main");
    expect(input).toHaveValue("");
  });

  it("creates on Enter from a picked start point, then lets the start point follow the current branch again", async () => {
    const { onCreate, rerender } = renderTab();
    choose(startSelect(), "topic");
    expect(startSelect().value).toBe("topic");
    // A refresh keeps the picked start point while it stays touched.
    rerender({ branches: [branch("feature", true), branch("main"), branch("topic")] });
    expect(startSelect().value).toBe("topic");

    await userEvent.type(nameInput(), "fix{Enter}");
    expect(onCreate).toHaveBeenCalledExactlyOnceWith("fix", "topic");
    expect(startSelect().value).toBe("feature");

    await userEvent.type(nameInput(), "bad name{Enter}");
    expect(onCreate).toHaveBeenCalledTimes(1);
  });

  it("locks the create box while busy, keeping the typed name", async () => {
    const { onCreate, rerender } = renderTab();
    await userEvent.type(nameInput(), "fix");
    rerender({ busy: true });
    expect(nameInput()).toBeDisabled();
    expect(nameInput()).toHaveValue("fix");
    expect(startSelect()).toBeDisabled();
    expect(createButton()).toBeDisabled();
    fireEvent.keyDown(nameInput(), { key: "Enter" });
    expect(onCreate).not.toHaveBeenCalled();
  });

  it("offers the other branches in both pickers and hands on the chosen target", async () => {
    const { onPickMergeTarget, onPickRebaseTarget } = renderTab();
    expect(screen.getByText("merge into main")).toBeInTheDocument();
    expect(screen.getByText("combines another branch's history into main.")).toBeInTheDocument();
    expect(screen.getByText("rebase main onto")).toBeInTheDocument();
    expect(screen.getByText("replays main's own commits on top of another branch, one at a time.")).toBeInTheDocument();
    expect(optionTexts(mergeSelect("main"))).toStrictEqual(["feature", "topic"]);
    expect(optionTexts(rebaseSelect("main"))).toStrictEqual(["feature", "topic"]);

    await userEvent.click(screen.getByRole("button", { name: "merge" }));
    expect(onPickMergeTarget).toHaveBeenCalledExactlyOnceWith("feature");

    choose(rebaseSelect("main"), "topic");
    await userEvent.click(screen.getByRole("button", { name: "rebase" }));
    expect(onPickRebaseTarget).toHaveBeenCalledExactlyOnceWith("topic");
    expect(mergeSelect("main").value).toBe("feature");
  });

  it("falls back to the first other branch when the picked one disappears", () => {
    const { onPickMergeTarget, rerender } = renderTab();
    choose(mergeSelect("main"), "topic");
    rerender({ branches: [branch("feature"), branch("main", true)] });
    expect(mergeSelect("main").value).toBe("feature");
    fireEvent.click(screen.getByRole("button", { name: "merge" }));
    expect(onPickMergeTarget).toHaveBeenCalledExactlyOnceWith("feature");
  });

  it("disables each picker on its own busy flag", () => {
    renderTab({ mergeBusy: true });
    expect(mergeSelect("main")).toBeDisabled();
    expect(screen.getByRole("button", { name: "merge" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "merge" }).style.opacity).toBe("0.5");
    expect(rebaseSelect("main")).toBeEnabled();
    expect(screen.getByRole("button", { name: "rebase" })).toBeEnabled();
  });

  it("hides the pickers with only the current branch, and shows them disabled during the tour", () => {
    const { rerender } = renderTab({ branches: [branch("main", true)] });
    expect(screen.queryByText("merge into main")).toBeNull();
    expect(screen.queryByRole("button", { name: "merge" })).toBeNull();

    rerender({ touring: true });
    for (const select of [mergeSelect("main"), rebaseSelect("main")]) {
      expect(optionTexts(select)).toStrictEqual(["no other branches yet"]);
      expect(select).toBeDisabled();
    }
    expect(screen.getByRole("button", { name: "merge" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "rebase" })).toBeDisabled();
    expect(document.querySelector("[data-tour='merge-picker']")).not.toBeNull();
    expect(document.querySelector("[data-tour='rebase-picker']")).not.toBeNull();
  });

  it("takes the first entry as current on a detached HEAD, with every row clickable", async () => {
    const { onSwitch, onCreate, onPickMergeTarget } = renderTab({ branches: [branch("feature"), branch("main")] });
    expect(rows().every((row) => !row.disabled)).toBe(true);
    expect(screen.queryByText("current")).toBeNull();
    expect(screen.getByText("merge into feature")).toBeInTheDocument();
    expect(optionTexts(mergeSelect("feature"))).toStrictEqual(["feature", "main"]);
    expect(optionTexts(startSelect())).toStrictEqual(["feature", "main"]);

    await userEvent.click(rowText("feature"));
    expect(onSwitch).toHaveBeenCalledExactlyOnceWith("feature");
    await userEvent.click(screen.getByRole("button", { name: "merge" }));
    expect(onPickMergeTarget).toHaveBeenCalledExactlyOnceWith("feature");
    await userEvent.type(nameInput(), "x{Enter}");
    expect(onCreate).toHaveBeenCalledExactlyOnceWith("x", "feature");
  });

  it("creates from the empty start point in a repository without branches", async () => {
    const { onCreate } = renderTab({ branches: [] });
    expect(rows()).toHaveLength(0);
    expect(startSelect().options).toHaveLength(0);
    expect(screen.queryByText(/^merge into/)).toBeNull();
    await userEvent.type(nameInput(), "main{Enter}");
    expect(onCreate).toHaveBeenCalledExactlyOnceWith("main", "");
  });

  it("keeps the list in a 205 px scroll area", () => {
    renderTab();
    const scroller = rows()[0]!.parentElement!;
    expect(scroller.style.maxHeight).toBe("205px");
    expect(scroller.style.overflowY).toBe("auto");
  });

  it("holds a select's options only while it is in use", () => {
    renderTab();
    const select = mergeSelect("main");
    expect(Array.from(select.options).map((option) => option.value)).toStrictEqual(["feature"]);
    fireEvent.focus(select);
    expect(select.options).toHaveLength(2);
    expect(select.value).toBe("feature");
    fireEvent.blur(select);
    expect(select.options).toHaveLength(1);
  });

  it("draws the rows in view of 5,000 branches and follows the scroll, one handler serving every row", () => {
    const many = Array.from({ length: 5000 }, (_, i) => branch(`feature/${String(i).padStart(4, "0")}`, i === 0));
    const { onSwitch } = renderTab({ branches: many });
    // The five rows of the scroll area and a margin of ten below them.
    expect(rows().map((row) => row.dataset.branch)).toStrictEqual(many.slice(0, 15).map((b) => b.name));
    const scroller = rows()[0]!.parentElement!;
    const spacer = scroller.lastElementChild as HTMLElement;
    expect(spacer.style.height).toBe(`${(5000 - 15) * 41}px`);

    scroller.scrollTop = 4995 * 41;
    fireEvent.scroll(scroller);
    expect(rows().map((row) => row.dataset.branch)).toStrictEqual(many.slice(4985).map((b) => b.name));
    expect((scroller.firstElementChild as HTMLElement).style.height).toBe(`${4985 * 41}px`);
    fireEvent.change(nameInput(), { target: { value: "x" } });
    expect(rows()).toHaveLength(15);

    fireEvent.click(rowText("feature/4999"));
    expect(onSwitch).toHaveBeenCalledExactlyOnceWith("feature/4999");
    expect(optionTexts(mergeSelect("feature/0000"))).toHaveLength(4999);
    // Each render lays out the merge and rebase pickers' 5,000 options as well: the time limit is a busy machine's.
  }, 120_000);
});
