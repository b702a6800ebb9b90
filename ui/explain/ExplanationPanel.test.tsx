import { render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { GitResult, GitResultData } from "../commands/records";
import { buildExplanation, rebaseProgressText, type ActionKind, type ExplanationRecord } from "./catalogue";
import { ExplanationPanel, EMPTY_PANEL_TEXT } from "./ExplanationPanel";

function result(fields: Partial<GitResult> & { data?: GitResultData }): GitResult {
  return {
    success: true,
    authError: false,
    networkError: false,
    conflict: false,
    nonFastForward: false,
    rawStderr: null,
    data: {},
    command: "git status",
    ...fields,
  };
}

const commitRecord = buildExplanation(
  "commit",
  result({
    command: 'git commit -m "add login form"',
    data: { files: 2, branch: "main", before: "2 files staged", after: "9f8e7d6", beforeHead: "1a2b3c4" },
  }),
);

function panel() {
  return screen.getByRole("complementary", { name: "what happened" });
}

function sectionLabels(): string[] {
  return within(panel())
    .queryAllByRole("region")
    .map((section) => section.getAttribute("aria-label") ?? "");
}

function section(name: string): HTMLElement {
  return within(panel()).getByRole("region", { name });
}

function diagramFrame(): HTMLElement | null {
  return panel().querySelector("[data-diagram-frame]");
}

describe("the panel's faces", () => {
  it("invites a first command while nothing has run", () => {
    render(<ExplanationPanel details={null} running={null} runningLabel={null} />);
    expect(within(panel()).getByRole("heading", { name: "what happened" })).toBeInTheDocument();
    expect(panel()).toHaveTextContent(EMPTY_PANEL_TEXT);
    expect(EMPTY_PANEL_TEXT).toBe(
      "run a command to see exactly what it did: a picture of what moved, the command itself, and what changed.",
    );
    expect(sectionLabels()).toEqual([]);
  });

  it.each<
    [string, ExplanationRecord | null, "pull" | "switchBranch" | "conflictContinue" | "rebase", string | null, string]
  >([
    ["with no record", null, "pull", null, "running pull\u2026"],
    ["over a record", commitRecord, "switchBranch", null, "running switchBranch\u2026"],
    ["for a paused operation", commitRecord, "conflictContinue", null, "running conflictContinue\u2026"],
    ["with a rebase's progress", commitRecord, "rebase", rebaseProgressText(2, 5), "resolving commit 2 of 5..."],
    ["for a rebase without progress", null, "rebase", null, "running rebase\u2026"],
  ])("shows one running line %s", (_, details, running, runningLabel, line) => {
    render(<ExplanationPanel details={details} running={running} runningLabel={runningLabel} />);
    const heading = within(panel()).getByRole("heading");
    expect(panel().textContent).toBe(`${heading.textContent}${line}`);
  });

  it("draws the record once the action is over, and the empty face when it is cleared", async () => {
    const { rerender } = render(<ExplanationPanel details={null} running="commit" runningLabel={null} />);
    rerender(<ExplanationPanel details={commitRecord} running={null} runningLabel={null} />);
    expect(await within(panel()).findByRole("region", { name: "result" })).toHaveTextContent(
      "committed 2 files to main.",
    );
    expect(panel()).not.toHaveTextContent("running commit");
    rerender(<ExplanationPanel details={null} running={null} runningLabel={null} />);
    expect(await within(panel()).findByText(EMPTY_PANEL_TEXT)).toBeInTheDocument();
    expect(sectionLabels()).toEqual([]);
  });

  it("replaces one record with the next", async () => {
    const { rerender } = render(<ExplanationPanel details={commitRecord} running={null} runningLabel={null} />);
    const undo = buildExplanation("undo", result({ command: "git reset --soft 1a2b3c4", data: {} }));
    rerender(<ExplanationPanel details={undo} running={null} runningLabel={null} />);
    expect(await within(panel()).findByText("git reset --soft 1a2b3c4")).toBeInTheDocument();
    expect(panel()).not.toHaveTextContent("git commit");
  });
});

describe("a record", () => {
  it("shows a success's picture, command, meaning, steps, change and result in that order", () => {
    render(<ExplanationPanel details={commitRecord} running={null} runningLabel={null} />);
    const frame = diagramFrame();
    expect(frame?.querySelector("[data-diagram='flow']")).not.toBeNull();
    expect(sectionLabels()).toEqual(["command", "what this does", "what happened, step by step", "changed", "result"]);
    expect(section("command")).toHaveTextContent('git commit -m "add login form"');
    expect(section("command").lastElementChild).toHaveStyle({ fontFamily: "ui-monospace, monospace" });
    expect(section("what this does")).toHaveTextContent(
      "saves your staged changes as a new point in your branch's history.",
    );
    const steps = within(section("what happened, step by step")).getAllByRole("listitem");
    expect(steps.map((step) => step.textContent)).toEqual([
      "1packaged the 2 files you staged",
      "2created a new commit on main",
      "3main's tip moved forward to it",
    ]);
    const [before, after] = changeBoxes();
    expect(before).toHaveTextContent("2 files staged");
    expect(before).toHaveAttribute("title", "2 files staged");
    expect(after).toHaveTextContent("9f8e7d6");
    expect(after?.style.background).toBe("color-mix(in srgb, var(--lane-3) 12%, var(--surface-2))");
    const line = section("result").lastElementChild as HTMLElement;
    expect(line).toHaveTextContent("committed 2 files to main.");
    expect(line.style.color).toBe("var(--text-primary)");
  });

  it("shows a failure as an error, without a picture or steps, tinted as a danger", () => {
    const failed = buildExplanation(
      "pull",
      result({
        success: false,
        networkError: true,
        command: "git pull",
        data: { remote: "origin" },
      }),
    );
    render(<ExplanationPanel details={failed} running={null} runningLabel={null} />);
    expect(diagramFrame()).toBeNull();
    expect(sectionLabels()).toEqual(["command", "what this does", "error"]);
    const line = section("error").lastElementChild as HTMLElement;
    expect(line).toHaveTextContent("couldn't reach origin. check your network or VPN connection.");
    expect(line.style.color).toBe("var(--danger)");
  });

  it("tints the after box of a failure that changed something as a danger", () => {
    const record: ExplanationRecord = { ...commitRecord, isError: true, steps: [], result: "fatal: oops" };
    render(<ExplanationPanel details={record} running={null} runningLabel={null} />);
    const [, after] = changeBoxes();
    expect(after?.style.background).toBe("color-mix(in srgb, var(--danger) 12%, var(--surface-2))");
    expect(after?.style.border).toBe("1px solid color-mix(in srgb, var(--danger) 35%, transparent)");
  });

  it.each([
    [null, "5d6e7f8", ["-", "5d6e7f8"]],
    ["main", null, ["main", "-"]],
  ])("reads '-' for the missing side of a change (%s → %s)", (before, after, texts) => {
    render(<ExplanationPanel details={{ ...commitRecord, before, after }} running={null} runningLabel={null} />);
    const boxes = changeBoxes();
    expect(boxes.map((box) => box?.textContent)).toEqual(texts);
    const missing = boxes[before === null ? 0 : 1];
    expect(missing).not.toHaveAttribute("title");
  });

  it("leaves out the change when neither side is known", () => {
    render(
      <ExplanationPanel details={{ ...commitRecord, before: null, after: null }} running={null} runningLabel={null} />,
    );
    expect(sectionLabels()).not.toContain("changed");
  });

  it.each<[ActionKind, string]>([
    ["forcePush", "git push --force-with-lease"],
    ["reset", "git reset --hard 1a2b3c4"],
    ["dropStash", "git stash drop stash@{0}"],
  ])("draws an empty frame for a %s, which has no picture", (kind, command) => {
    const record = buildExplanation(kind, result({ command, data: { mode: "hard", commits: 1 } }));
    render(<ExplanationPanel details={record} running={null} runningLabel={null} />);
    expect(diagramFrame()).not.toBeNull();
    expect(diagramFrame()?.childElementCount).toBe(0);
  });

  it.each<[ActionKind, GitResultData, string]>([
    ["pull", { commits: 3, remote: "origin/main" }, "flow"],
    ["switchBranch", { branch: "feature", before: "main", after: "feature" }, "branchMove"],
    ["createBranch", { branch: "topic", from: "main" }, "branchMove"],
    ["revert", { commits: 2, target: "1a2b3c4" }, "revert"],
    ["undo", {}, "undo"],
  ])("draws a %s's own picture from its record", (kind, data, diagram) => {
    render(<ExplanationPanel details={buildExplanation(kind, result({ data }))} running={null} runningLabel={null} />);
    expect(diagramFrame()?.querySelector("[data-diagram]")?.getAttribute("data-diagram")).toBe(diagram);
  });

  it("draws repository text literally, never as markup", () => {
    const markup = '<img src="x" onerror="alert(1)"><b>bold</b>';
    const record = buildExplanation(
      "merge",
      result({
        success: false,
        conflict: true,
        command: `git merge --no-edit ${markup}`,
        data: { branch: "<i>main</i>", target: markup, files: ["<script>x</script>.txt"] },
      }),
    );
    render(<ExplanationPanel details={record} running={null} runningLabel={null} />);
    expect(panel().querySelector("img, b, i, script")).toBeNull();
    expect(section("command")).toHaveTextContent(`git merge --no-edit ${markup}`);
    expect(section("what this does")).toHaveTextContent(`combines ${markup}'s history into <i>main</i>.`);
    expect(section("error")).toHaveTextContent("<script>x</script>.txt conflict.");
  });

  it("lets a full commit hash wrap in every section instead of running off the panel", () => {
    const hash = "ad6fc15c0ab907e4357a8013f08784edeecd97b6";
    const record = buildExplanation(
      "reset",
      result({
        command: `git reset --mixed ${hash}`,
        data: { mode: "mixed", branch: "main", target: hash, commits: 1, before: "2a2b8be", after: "ad6fc15" },
      }),
    );
    render(<ExplanationPanel details={record} running={null} runningLabel={null} />);
    expect(section("what this does")).toHaveTextContent(hash);
    for (const name of sectionLabels()) expect(section(name).style.overflowWrap).toBe("anywhere");
  });

  it("shows git's whole error output, trimmed", () => {
    const record = buildExplanation(
      "switchBranch",
      result({
        success: false,
        command: "git checkout feature",
        rawStderr: "error: Your local changes would be overwritten by checkout:\n\tsrc/a.ts\nAborting\n",
      }),
    );
    render(<ExplanationPanel details={record} running={null} runningLabel={null} />);
    expect((section("error").lastElementChild as HTMLElement).textContent).toBe(
      "error: Your local changes would be overwritten by checkout:\n\tsrc/a.ts\nAborting",
    );
  });
});

function changeBoxes(): (HTMLElement | undefined)[] {
  const row = section("changed").lastElementChild as HTMLElement;
  return Array.from(row.children).filter((child): child is HTMLElement => child.tagName === "DIV");
}
