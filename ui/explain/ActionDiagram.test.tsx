import { act, fireEvent, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { LOOP_REST_AFTER_MS } from "../views/shared/useLoopingMotion";
import { ActionDiagram, truncateLabel, type ActionDiagramProps } from "./ActionDiagram";
import type { ActionKind } from "./catalogue";

const labels = { branch: "main", remote: "origin/main", from: "develop", target: "feature/login" };

function draw(kind: ActionKind, extra: Partial<ActionDiagramProps> = {}) {
  return render(<ActionDiagram kind={kind} count={2} {...labels} before="1a2b3c4" after="5d6e7f8" {...extra} />)
    .container;
}

/** Each box of a flow diagram as [title, sublabel, highlighted]. */
function boxes(container: HTMLElement): [string, string, boolean][] {
  return Array.from(container.querySelectorAll<HTMLElement>("[data-box]")).map((box) => {
    const [, title, sublabel] = Array.from(box.children) as HTMLElement[];
    return [title?.textContent ?? "", sublabel?.textContent ?? "", box.dataset.highlight === "true"];
  });
}

function pills(container: HTMLElement): [string, string][] {
  return Array.from(container.querySelectorAll<HTMLElement>("[data-pill]")).map((pill) => [
    pill.textContent ?? "",
    pill.dataset.pill ?? "",
  ]);
}

describe("truncateLabel", () => {
  it.each([
    ["main", 13, "main"],
    ["feature/login", 13, "feature/login"],
    ["feature/logins", 13, "feature/logi\u2026"],
    ["the current branch", 13, "the current \u2026"],
    ["a".repeat(25), 24, `${"a".repeat(23)}\u2026`],
    ["a".repeat(24), 24, "a".repeat(24)],
    // A character outside the basic plane counts once and is never split.
    ["\u{1F680}".repeat(14), 13, `${"\u{1F680}".repeat(12)}\u2026`],
  ])("%s cut at %i reads %s", (text, limit, expected) => {
    expect(truncateLabel(text, limit)).toBe(expected);
  });

  it("cuts at 13 characters when no limit is given", () => {
    expect(truncateLabel("abcdefghijklmn")).toBe("abcdefghijkl\u2026");
  });
});

describe("flow diagrams", () => {
  it.each<[ActionKind, [string, string, boolean][], string]>([
    [
      "pull",
      [
        ["your branch", "main", true],
        ["remote", "origin/main", false],
      ],
      "var(--lane-3)",
    ],
    [
      "push",
      [
        ["your branch", "main", false],
        ["remote", "origin/main", true],
      ],
      "var(--lane-1)",
    ],
    [
      "stash",
      [
        ["working dir", "2 files", false],
        ["stash", "tucked away", true],
      ],
      "var(--lane-2)",
    ],
    [
      "commit",
      [
        ["staged", "2 files", false],
        ["history", "main", true],
      ],
      "var(--lane-2)",
    ],
    [
      "merge",
      [
        ["merging in", "feature/login", false],
        ["your branch", "main", true],
      ],
      "var(--lane-2)",
    ],
    [
      "rebase",
      [
        ["replaying", "main", false],
        ["onto", "feature/login", true],
      ],
      "var(--lane-1)",
    ],
  ])("%s: its two boxes, the receiving one highlighted, dots in the sender's colour", (kind, expected, dotColor) => {
    const container = draw(kind);
    expect(container.querySelector("[data-diagram]")?.getAttribute("data-diagram")).toBe("flow");
    expect(boxes(container)).toEqual(expected);
    const dots = container.querySelectorAll("[data-dot]");
    expect(dots).toHaveLength(2);
    for (const dot of dots) {
      for (const circle of dot.querySelectorAll("circle")) expect(circle.getAttribute("fill")).toBe(dotColor);
    }
  });

  it("runs the dots the way the action moved them", () => {
    const startOf = (container: HTMLElement) =>
      Number(container.querySelector("[data-dot] circle")?.getAttribute("cx"));
    expect(startOf(draw("push"))).toBe(82);
    expect(startOf(draw("pull"))).toBe(150);
  });

  it("runs the dots along the track on a timer while the window is in use, and spreads them along it at rest", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    let focused = true;
    vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
    try {
      const dots = () => Array.from(draw("push").querySelectorAll("[data-dot]"));
      const [first, second] = dots();
      const offset = (dot: Element | undefined) =>
        /translate\((-?[\d.]+) 0\)/.exec(dot?.getAttribute("transform") ?? "");
      // The second waits out half a trip before it shows; the first runs from the start, left to right.
      act(() => vi.advanceTimersByTime(50));
      expect(second).toHaveAttribute("opacity", "0");
      const seen: number[] = [];
      for (let t = 0; t < 700; t += 50) {
        seen.push(Number(offset(first)![1]));
        act(() => vi.advanceTimersByTime(50));
      }
      expect(seen.slice(1).every((x, i) => x > seen[i]!)).toBe(true);
      expect(second).toHaveAttribute("opacity", "1");
      // Spread along the track's 68 pixels: at a quarter and three quarters of it.
      const atRest = () => {
        expect([first, second].map((dot) => dot?.getAttribute("transform"))).toEqual([
          "translate(17.0 0)",
          "translate(51.0 0)",
        ]);
        expect(vi.getTimerCount()).toBe(0);
      };
      act(() => vi.advanceTimersByTime(LOOP_REST_AFTER_MS));
      atRest();
      act(() => void fireEvent.pointerMove(document.body));
      act(() => vi.advanceTimersByTime(100));
      expect(offset(first)).not.toBeNull();
      expect(first?.getAttribute("transform")).not.toBe("translate(17.0 0)");
      focused = false;
      act(() => void window.dispatchEvent(new Event("blur")));
      atRest();
    } finally {
      vi.useRealTimers();
      vi.restoreAllMocks();
    }
  });

  it.each([
    [0, 0],
    [1, 1],
    [5, 5],
    [12, 5],
  ])("with a count of %i draws %i dots", (count, dots) => {
    const container = draw("push", { count });
    expect(container.querySelectorAll("[data-dot]")).toHaveLength(dots);
    expect(container.textContent?.includes("already in sync")).toBe(count === 0);
  });

  it("names the files by count, uncut, and cuts long names", () => {
    expect(boxes(draw("commit", { count: 1 }))[0]?.[1]).toBe("1 file");
    expect(boxes(draw("stash", { count: 0 }))[0]?.[1]).toBe("0 files");
    // A push's data names no branch: the default is cut like any other label.
    const push = boxes(draw("push", { branch: "the current branch", remote: "upstream-mirror/main" }));
    expect(push.map(([, sublabel]) => sublabel)).toEqual(["the current \u2026", "upstream-mir\u2026"]);
  });
});

describe("branch-move, undo and revert diagrams", () => {
  it.each<[ActionKind, Partial<ActionDiagramProps>, [string, string][]]>([
    [
      "switchBranch",
      { before: "main", after: "feature" },
      [
        ["main", "muted"],
        ["feature", "normal"],
      ],
    ],
    [
      "switchBranch",
      { before: null, after: null, branch: "feature" },
      [
        ["previous bra\u2026", "muted"],
        ["feature", "normal"],
      ],
    ],
    [
      "createBranch",
      { from: "develop", branch: "topic" },
      [
        ["develop", "muted"],
        ["topic", "normal"],
      ],
    ],
    [
      "undo",
      { before: "5d6e7f8", after: "1a2b3c4" },
      [
        ["5d6e7f8", "muted"],
        ["1a2b3c4", "normal"],
      ],
    ],
    [
      "undo",
      { before: null, after: null },
      [
        ["before", "muted"],
        ["now", "normal"],
      ],
    ],
  ])("%s %o shows its pills", (kind, extra, expected) => {
    const container = draw(kind, extra);
    expect(pills(container)).toEqual(expected);
    expect(container.querySelector("[data-arrow]")?.getAttribute("data-arrow")).toBe(
      kind === "undo" ? "left" : "right",
    );
  });

  it.each([
    [6, ["commit 1", "commit 2", "commit 3", "commit 4"], "+2 more"],
    [4, ["commit 1", "commit 2", "commit 3", "commit 4"], null],
    [1, ["commit 1"], null],
  ])("a revert of %i commits strikes through its lines", (count, lines, more) => {
    const container = draw("revert", { count, target: "1a2b3c4" });
    const struck = Array.from(container.querySelectorAll("[data-reverted-line]"), (line) => line.textContent);
    expect(struck).toEqual(lines);
    expect(container.textContent?.includes("more")).toBe(more !== null);
    if (more !== null) expect(container.textContent).toContain(more);
    expect(container.textContent).toContain("1a2b3c4");
    expect(container.textContent).toContain("new commit: undoes all of the above");
    expect(container.textContent).toContain("nothing above was deleted");
  });

  it("cuts a revert's target at 24 characters", () => {
    const container = draw("revert", { target: "the chosen commit, far in the past" });
    expect(container.textContent).toContain("the chosen commit, far \u2026");
  });
});

describe("kinds without a picture", () => {
  it.each<ActionKind>(["forcePush", "applyStash", "popStash", "dropStash", "reset"])("%s draws nothing", (kind) => {
    expect(draw(kind).innerHTML).toBe("");
  });
});

describe("repository text", () => {
  it("draws names with markup as text", () => {
    const branch = '<img src="x" onerror="alert(1)">';
    const container = draw("createBranch", { branch, from: "<b>main</b>" });
    expect(container.querySelector("img, b")).toBeNull();
    expect(pills(container).map(([text]) => text)).toEqual(["<b>main</b>", truncateLabel(branch)]);
  });
});
