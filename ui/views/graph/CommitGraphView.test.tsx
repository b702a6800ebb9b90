import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useLayoutEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CommitGraph } from "../../commands/records";
import { demoGraph } from "./demoGraph";
import { LOOP_REST_AFTER_MS } from "../shared/useLoopingMotion";
import { CommitGraphView, type CommitGraphViewProps } from "./CommitGraphView";
import { A, B, C, D, F, M, U, answerSequences, branchAndMerge, commit, graphOf, straight } from "./testGraphs";

function renderGraph(graph: CommitGraph, props: Partial<CommitGraphViewProps> = {}) {
  const utils = render(<CommitGraphView graph={graph} {...props} />);
  const row = (hash: string) => utils.container.querySelector<HTMLElement>(`[data-row-hash="${hash}"]`)!;
  const node = (hash: string) => row(hash).querySelector<HTMLElement>("[data-node]")!;
  const edge = (from: string, to: string) =>
    utils.container.querySelector<SVGGElement>(`[data-edge="${from}->${to}"]`)!;
  return { ...utils, row, node, edge };
}

/** The numbers of a path text: its first point and its last. */
function ends(d: string) {
  const numbers = d.match(/-?\d+(\.\d+)?/g)!.map(Number);
  return { start: numbers.slice(0, 2), end: numbers.slice(-2) };
}

let reducedMotion = false;
beforeEach(() => {
  reducedMotion = false;
  Object.defineProperty(window, "matchMedia", {
    configurable: true,
    writable: true,
    value: () => ({ matches: reducedMotion, addEventListener() {}, removeEventListener() {} }),
  });
});
afterEach(() => {
  delete (window as { matchMedia?: unknown }).matchMedia;
  delete (window as { IntersectionObserver?: unknown }).IntersectionObserver;
});

/** Stands in for the browser's intersection observer, reporting what a test tells it to. */
class FakeObserver {
  static all: FakeObserver[] = [];
  observed: Element[] = [];
  disconnected = false;
  constructor(
    readonly callback: IntersectionObserverCallback,
    readonly options: IntersectionObserverInit,
  ) {
    FakeObserver.all.push(this);
  }
  observe(element: Element) {
    this.observed.push(element);
  }
  disconnect() {
    this.disconnected = true;
  }
  report(isIntersecting: boolean) {
    this.callback([{ isIntersecting } as IntersectionObserverEntry], this as unknown as IntersectionObserver);
  }
}

/**
 * Puts the canvas where a scroll would: its box's top and left edges relative to the viewport (jsdom lays out
 * nothing, so the view reads these offsets from the canvas's box), then lets the view's next frame see them.
 */
async function scrollCanvas(canvas: HTMLElement, top: number, left = 0) {
  vi.spyOn(canvas, "getBoundingClientRect").mockReturnValue({ top, left } as DOMRect);
  await act(async () => {
    document.dispatchEvent(new Event("scroll"));
    await new Promise((resolve) => requestAnimationFrame(() => resolve(null)));
  });
}

describe("CommitGraphView drawing", () => {
  it("shows only no commits yet. for an empty graph", () => {
    const { container } = renderGraph({ laneCount: 0, hasMore: false, commits: [], edges: [] });
    expect(container).toHaveTextContent(/^no commits yet\.$/);
    expect(container.querySelector("svg")).toBeNull();
  });

  it("places rows, nodes and edges on their lanes for a branch and a merge", () => {
    const graph = branchAndMerge();
    const { row, node, edge, container } = renderGraph(graph);
    const canvas = row(D).parentElement!;
    // As wide as the view (jsdom's window, 1,024 pixels, where nothing is laid out).
    expect(canvas.style.width).toBe("1024px");
    expect(canvas.style.height).toBe(`${60 + 7 * 60}px`);

    // Rows stand one 60-pixel band after the other in list order; each node sits on its lane's centre.
    const rows = [...container.querySelectorAll<HTMLElement>("[data-row-hash]")];
    expect(rows.map((r) => r.getAttribute("data-row-hash"))).toEqual(graph.commits.map((c) => c.hash));
    for (const c of graph.commits) {
      expect(row(c.hash).style.height).toBe("60px");
      expect(node(c.hash).style.marginLeft).toBe(`${24 + c.lane * 32 - 7.5}px`);
      expect(node(c.hash).style.marginTop).toBe("22.5px");
    }
    // Every edge starts at its child's node and ends at its parent's.
    for (const e of graph.edges) {
      const line = edge(e.from, e.to).querySelectorAll("path")[1]!;
      expect(ends(line.getAttribute("d")!)).toEqual({
        start: [24 + e.fromLane * 32, 30 + e.fromRow * 60],
        end: [24 + e.toLane * 32, 30 + e.toRow * 60],
      });
    }
    expect(container.querySelectorAll("[data-edge]")).toHaveLength(7);
    // One wash band per lane.
    expect(container.querySelectorAll("svg > rect")).toHaveLength(3);

    // The merge is a diamond, hollow and dashed while not pushed; pushed commits are filled.
    expect(node(M)).toHaveAttribute("data-node", "merge");
    expect(node(M).style.transform).toContain("rotate(45deg)");
    expect(node(M).style.border).toContain("dashed");
    expect(node(M)).toHaveAttribute("title", `${M} (not pushed yet)`);
    expect(node(B)).toHaveAttribute("data-node", "plain");
    expect(node(B)).toHaveAttribute("title", B);
    expect(node(B).style.border).not.toContain("dashed");
    // Links from unpushed children are dotted, the others solid.
    expect(edge(D, M).querySelectorAll("path")[1]!.style.strokeDasharray).toBe("1.5 7");
    expect(edge(F, B).querySelectorAll("path")[1]!.style.strokeDasharray).toBe("1 2");
  });

  it("shows chips, subject, badge, short hash, author and date as text", () => {
    const graph = graphOf([
      commit("0123456789abcdef0123456789abcdef01234567", 0, [], {
        refs: ["HEAD -> main", "origin/main", "tag: v1", "tag: v2", "<b>x</b>"],
        message: "fix <img src=x onerror=alert(1)> & friends",
        author: "  élodie <script>",
        date: "3 days ago",
      }),
      commit("1".repeat(40), 1, [], { refs: ["HEAD"], author: "   " }),
    ]);
    const { row, container } = renderGraph(graph);
    const first = within(row("0123456789abcdef0123456789abcdef01234567"));
    expect(first.getByText("main")).toHaveAttribute("data-head-chip");
    expect(first.getByText("origin/main")).not.toHaveAttribute("data-head-chip");
    expect(first.getByText("tag: v1")).toBeInTheDocument();
    expect(first.queryByText("tag: v2")).not.toBeInTheDocument();
    expect(first.getByText("+2")).toHaveAttribute("title", "tag: v2, <b>x</b>");
    expect(first.getByText("fix <img src=x onerror=alert(1)> & friends")).toHaveAttribute(
      "title",
      "fix <img src=x onerror=alert(1)> & friends",
    );
    expect(first.getByText("É")).toBeInTheDocument();
    expect(first.getByText("0123456")).toBeInTheDocument();
    expect(first.getByText("élodie <script>", { exact: false })).toBeInTheDocument();
    expect(first.getByText("3 days ago")).toBeInTheDocument();
    expect(container.querySelector("img, b, script")).toBeNull();

    const detached = within(row("1".repeat(40)));
    expect(detached.getByText("HEAD (detached)")).toHaveAttribute("data-head-chip");
    expect(detached.getByText("?")).toBeInTheDocument();
  });

  // The badge holds the name's first character as a reader sees it: a letter with its accent written apart, a
  // whole flag or a whole emoji of several code points, never a piece of one.
  it.each([
    ["an accent written apart", "e\u0301lodie", "\u00c9"],
    ["a flag", "\u{1F1EB}\u{1F1F7} Jean", "\u{1F1EB}\u{1F1F7}"],
    ["an emoji of several code points", "\u{1F469}\u200D\u{1F4BB} Dev", "\u{1F469}\u200D\u{1F4BB}"],
    ["a name written right to left", "  \u0639\u0628\u062f", "\u0639"],
  ])("puts the first character of a name with %s in its badge", (_, author, initial) => {
    const { row } = renderGraph(graphOf([commit(A, 0, [], { author })]));
    const badge = row(A).querySelector('[aria-hidden="true"]');
    expect(badge?.textContent?.normalize("NFC")).toBe(initial);
  });

  it("draws the header: the hint, the status legend while something is unpushed, and the ref legend", () => {
    const labels = ["l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8"];
    const graph = graphOf([
      commit("1".repeat(40), 0, [], { refs: ["HEAD -> l1", "l2", "l3"], onRemote: false }),
      commit("2".repeat(40), 1, [], { refs: ["l3", "l4", "l5", "l6", "l7", "l8"], lane: 1 }),
    ]);
    const { container } = renderGraph(graph);
    expect(
      screen.getByText(
        "hover a commit to trace its story through the graph, click any earlier one for reset or revert options",
      ),
    ).toBeInTheDocument();
    expect(screen.getByText("on the remote")).toBeInTheDocument();
    expect(screen.getByText("not pushed yet")).toBeInTheDocument();

    const legend = screen.getByText("on the remote").parentElement!;
    const chips = [...legend.children].slice(2).map((chip) => chip.textContent);
    expect(chips).toEqual([...labels.slice(0, 6), "+2 more"]);
    expect(within(legend).getByText("+2 more")).toHaveAttribute("title", "l7, l8");
    // "l3" sits on both commits: the legend shows it once, in the first commit's lane colour.
    expect(within(legend).getAllByText("l3")).toHaveLength(1);
    expect(within(legend).getByText("l3").style.color).toBe("var(--lane-1)");
    expect(container).toBeTruthy();
  });

  it("leaves out the status legend when everything is pushed, and draws every link solid", () => {
    const { container } = renderGraph(straight(3));
    expect(screen.queryByText("on the remote")).not.toBeInTheDocument();
    const lines = [...container.querySelectorAll("[data-edge]")].map(
      (g) => g.querySelectorAll("path")[1] as SVGElement,
    );
    expect(lines.map((line) => line.style.strokeDasharray)).toEqual(["1 2", "1 2"]);
  });

  it.each([
    [false, false, "beginning of history"],
    [true, false, ""],
    [true, true, "loading more history…"],
    [false, true, "loading more history…"],
  ])("with hasMore %s and loadingMore %s the footer reads %j", (hasMore, loadingMore, text) => {
    const { container } = renderGraph(straight(2), { hasMore, loadingMore });
    expect(container.firstElementChild!.lastElementChild!.textContent).toBe(text);
  });

  it("draws the tour's demo graph on one lane with its legend and no actions", async () => {
    const { container, row } = renderGraph(demoGraph);
    expect(container.querySelectorAll("[data-row-hash]")).toHaveLength(5);
    expect(container.querySelectorAll("svg > rect")).toHaveLength(1);
    expect(screen.getByText("not pushed yet")).toBeInTheDocument();
    expect(screen.getByText("beginning of history")).toBeInTheDocument();
    expect(within(row("f4a9c21")).getByText("main")).toHaveAttribute("data-head-chip");
    await userEvent.click(within(row("3c9a012")).getByText("update dependencies"));
    expect(screen.queryByText("reset to here")).not.toBeInTheDocument();
    expect(row("3c9a012").style.cursor).toBe("default");
  });
});

describe("CommitGraphView tracing", () => {
  it("lights the hovered commit's ancestors, descendants and the edges between them, and dims the rest", async () => {
    const { row, node, edge, container } = renderGraph(branchAndMerge());
    await userEvent.hover(within(row(F)).getByText(`subject of ${F}`));

    for (const hash of [D, M, F, B, A]) expect(node(hash).style.opacity).toBe("1");
    for (const hash of [U, C]) expect(node(hash).style.opacity).toBe("0.28");
    const lit = [...container.querySelectorAll("[data-edge]")]
      .filter((g) => g.getAttribute("data-lit") === "true")
      .map((g) => g.getAttribute("data-edge"));
    expect(lit).toEqual([`${D}->${M}`, `${M}->${F}`, `${F}->${B}`, `${B}->${A}`]);
    expect(edge(C, B).querySelectorAll("path")[1]!.style.opacity).toBe("0.15");
    expect(row(F)).toHaveAttribute("data-focus");
    expect(row(M)).not.toHaveAttribute("data-focus");

    await userEvent.unhover(row(F));
    fireEvent.mouseLeave(row(F).parentElement!);
    expect(container.querySelectorAll('[data-lit="false"]')).toHaveLength(0);
    expect(node(U).style.opacity).toBe("1");
    expect(container.querySelector("[data-focus]")).toBeNull();
  });

  it("traces the pulse commit while nothing is hovered, and the hovered one over it", async () => {
    const { row, node } = renderGraph(branchAndMerge(), { pulseHash: U });
    expect(row(U)).toHaveAttribute("data-focus");
    expect(node(M).style.opacity).toBe("0.28");
    await userEvent.hover(within(row(C)).getByText(`subject of ${C}`));
    expect(row(U)).not.toHaveAttribute("data-focus");
    expect(node(M).style.opacity).toBe("1");
    expect(node(U).style.opacity).toBe("0.28");
  });

  it("pulses a ring on HEAD and runs dots on lit pushed edges only while the window is shown, in use, not left alone and motion is welcome", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    let focused = true;
    let visibility: DocumentVisibilityState = "visible";
    vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
    try {
      const first = renderGraph(branchAndMerge());
      const ring = first.container.querySelector(`[data-head-ring="${M}"]`)!;
      const circle = ring.querySelector("circle")!;
      // Centred on M's node (lane 0, row 1), 25 pixels across with its 2-pixel stroke.
      expect(ring).toHaveAttribute("transform", "translate(24 90)");
      expect(circle).toHaveAttribute("r", "11.5");
      expect(first.container.querySelectorAll("[data-head-ring]")).toHaveLength(1);
      // It pulses on a timer: scale 1 to 1.6 and back while its opacity goes 0.55 to 0 and back, over 2.2 seconds.
      const look = () => [circle.getAttribute("transform"), circle.getAttribute("opacity")];
      const seen = new Set<string>();
      for (let t = 0; t < 2200; t += 50) {
        // Someone at work: the pointer moves now and then.
        if (t % 1000 === 0) fireEvent.pointerMove(first.container);
        seen.add(look().join(" "));
        act(() => vi.advanceTimersByTime(50));
      }
      expect(seen.size).toBeGreaterThan(20);
      fireEvent.pointerMove(first.container);
      act(() => vi.advanceTimersByTime((3300 - (performance.now() % 2200)) % 2200));
      expect(Number(/scale\((.*)\)/.exec(circle.getAttribute("transform")!)![1])).toBeCloseTo(1.6, 1);
      expect(Number(circle.getAttribute("opacity"))).toBeCloseTo(0, 1);
      expect(first.container.querySelector("[data-travelling-dots]")).toBeNull();
      fireEvent.mouseOver(within(first.row(F)).getByText(`subject of ${F}`));
      // Lit and pushed: F->B and B->A; D->M and M->F come from unpushed children.
      expect(first.container.querySelectorAll("[data-travelling-dots] animateMotion")).toHaveLength(4);

      // Left alone for the spell, the window in the background, or hidden: the ring stands still at 0.6, the
      // dots go, no timer is left.
      const still = () => {
        expect(look()).toEqual(["scale(1)", "0.6"]);
        expect(first.container.querySelector("[data-travelling-dots]")).toBeNull();
        expect(vi.getTimerCount()).toBe(0);
      };
      act(() => vi.advanceTimersByTime(LOOP_REST_AFTER_MS));
      still();
      act(() => void fireEvent.wheel(first.container));
      act(() => vi.advanceTimersByTime(500));
      expect(look()).not.toEqual(["scale(1)", "0.6"]);
      expect(first.container.querySelectorAll("[data-travelling-dots] animateMotion")).toHaveLength(4);
      focused = false;
      act(() => void window.dispatchEvent(new Event("blur")));
      still();
      focused = true;
      act(() => void window.dispatchEvent(new Event("focus")));
      act(() => vi.advanceTimersByTime(500));
      expect(look()).not.toEqual(["scale(1)", "0.6"]);
      expect(first.container.querySelector("[data-travelling-dots]")).not.toBeNull();
      visibility = "hidden";
      act(() => void document.dispatchEvent(new Event("visibilitychange")));
      still();
      first.unmount();

      // Reduced motion holds it still from the start.
      visibility = "visible";
      reducedMotion = true;
      const reduced = renderGraph(branchAndMerge());
      const reducedCircle = reduced.container.querySelector(`[data-head-ring="${M}"] circle`)!;
      act(() => vi.advanceTimersByTime(1000));
      expect(reducedCircle).toHaveAttribute("opacity", "0.6");
      expect(reducedCircle).toHaveAttribute("transform", "scale(1)");
      fireEvent.mouseOver(within(reduced.row(F)).getByText(`subject of ${F}`));
      expect(reduced.container.querySelector("[data-travelling-dots]")).toBeNull();
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
      vi.restoreAllMocks();
      delete (document as { visibilityState?: unknown }).visibilityState;
    }
  });

  it("has no ring and no actions when HEAD lies beyond the window", async () => {
    const graph = straight(4);
    graph.commits[0]!.refs = [];
    const onCommitAction = vi.fn();
    const { container, row } = renderGraph(graph, { onCommitAction });
    expect(container.querySelector("[data-head-ring]")).toBeNull();
    await userEvent.click(within(row(graph.commits[2]!.hash)).getByText(`subject of ${graph.commits[2]!.hash}`));
    expect(screen.queryByText("reset to here")).not.toBeInTheDocument();
  });
});

describe("CommitGraphView actions", () => {
  it("offers reset and revert only on earlier ancestors of HEAD", async () => {
    const { row } = renderGraph(branchAndMerge(), { onCommitAction: vi.fn() });
    for (const hash of [D, M, U]) {
      expect(row(hash).style.cursor).toBe("default");
      await userEvent.hover(within(row(hash)).getByText(`subject of ${hash}`));
      expect(screen.queryByText("· click for reset / revert")).not.toBeInTheDocument();
      await userEvent.click(within(row(hash)).getByText(`subject of ${hash}`));
      expect(screen.queryByText("reset to here")).not.toBeInTheDocument();
    }
    for (const hash of [F, C, B, A]) expect(row(hash).style.cursor).toBe("pointer");
  });

  it("opens one popup, hands on the picked action with its context, and closes", async () => {
    const onCommitAction = vi.fn();
    const { row } = renderGraph(branchAndMerge(), { onCommitAction });
    await userEvent.hover(within(row(B)).getByText(`subject of ${B}`));
    expect(within(row(B)).getByText("· click for reset / revert")).toBeInTheDocument();

    await userEvent.click(within(row(C)).getByText(`subject of ${C}`));
    expect(within(row(C)).getByText("reset to here")).toBeInTheDocument();
    await userEvent.click(within(row(B)).getByText(`subject of ${B}`));
    expect(within(row(C)).queryByText("reset to here")).not.toBeInTheDocument();
    const popup = within(row(B));
    expect(popup.getByText("revert to here")).toBeInTheDocument();
    expect(
      popup.getByText(
        "reset rewrites history, only safe for commits still local. revert is always safe, even if pushed, since it adds a new commit instead of erasing anything.",
      ),
    ).toBeInTheDocument();
    expect(row(B).style.zIndex).toBe("2");
    // The hint stays away while the popup is open.
    expect(popup.queryByText("· click for reset / revert")).not.toBeInTheDocument();

    await userEvent.click(popup.getByText("revert to here"));
    expect(onCommitAction).toHaveBeenCalledTimes(1);
    expect(onCommitAction).toHaveBeenCalledWith("revert", {
      target: { hash: B, message: `subject of ${B}` },
      head: { hash: M, message: `subject of ${M}` },
      commits: 3,
      affected: [M, F, C].map((hash) => ({ hash, message: `subject of ${hash}` })),
      affectedMore: 0,
    });
    expect(screen.queryByText("revert to here")).not.toBeInTheDocument();

    await userEvent.click(within(row(A)).getByText(`subject of ${A}`));
    await userEvent.click(screen.getByText("reset to here"));
    expect(onCommitAction).toHaveBeenLastCalledWith("reset", expect.objectContaining({ commits: 4, affectedMore: 0 }));
  });

  it("closes the popup on a press outside it, not on one inside", async () => {
    const { row } = renderGraph(branchAndMerge(), { onCommitAction: vi.fn() });
    await userEvent.click(within(row(C)).getByText(`subject of ${C}`));
    fireEvent.mouseDown(screen.getByText("reset rewrites history", { exact: false }));
    expect(screen.getByText("reset to here")).toBeInTheDocument();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByText("reset to here")).not.toBeInTheDocument();
  });

  it("offers nothing without onCommitAction", async () => {
    const { row } = renderGraph(branchAndMerge());
    expect(row(B).style.cursor).toBe("default");
    await userEvent.click(within(row(B)).getByText(`subject of ${B}`));
    expect(screen.queryByText("reset to here")).not.toBeInTheDocument();
  });
});

describe("CommitGraphView paging", () => {
  beforeEach(() => {
    FakeObserver.all = [];
    (window as unknown as { IntersectionObserver: unknown }).IntersectionObserver = FakeObserver;
  });

  it("asks for more whenever the footer comes within 400 pixels, again after each answer", () => {
    const onLoadMore = vi.fn();
    const { rerender } = render(<CommitGraphView graph={straight(3)} hasMore onLoadMore={onLoadMore} />);
    const observer = FakeObserver.all.at(-1)!;
    expect(observer.options).toEqual({ rootMargin: "400px" });
    expect(observer.observed[0]).toHaveTextContent(/^$/);
    act(() => observer.report(false));
    expect(onLoadMore).not.toHaveBeenCalled();
    act(() => observer.report(true));
    expect(onLoadMore).toHaveBeenCalledTimes(1);

    rerender(<CommitGraphView graph={straight(6)} hasMore onLoadMore={onLoadMore} />);
    expect(observer.disconnected).toBe(true);
    act(() => FakeObserver.all.at(-1)!.report(true));
    expect(onLoadMore).toHaveBeenCalledTimes(2);

    rerender(<CommitGraphView graph={straight(9)} hasMore={false} onLoadMore={onLoadMore} />);
    expect(FakeObserver.all.every((o) => o.disconnected)).toBe(true);
  });

  it("watches the footer anew while an answer is laid out, so the frame that draws the rows also reports it", () => {
    // What stands once the view's layout work is done, before anything is painted: a parent's layout effect
    // runs after its children's.
    const watching: number[] = [];
    function Frame({ graph }: { graph: CommitGraph }) {
      useLayoutEffect(() => {
        watching.push(FakeObserver.all.filter((o) => !o.disconnected).length, FakeObserver.all.length);
      });
      return <CommitGraphView graph={graph} hasMore onLoadMore={() => {}} />;
    }
    const { rerender } = render(<Frame graph={straight(3)} />);
    rerender(<Frame graph={straight(6)} />);
    expect(watching).toEqual([1, 1, 1, 2]);
  });

  it("keeps its observer while only the parent's handler changes, and calls the newest one", () => {
    const first = vi.fn();
    const newest = vi.fn();
    const graph = straight(3, { hasMore: true });
    const { rerender } = render(<CommitGraphView graph={graph} hasMore onLoadMore={first} />);
    rerender(<CommitGraphView graph={graph} hasMore loadingMore onLoadMore={() => first()} />);
    rerender(<CommitGraphView graph={graph} hasMore onLoadMore={newest} />);
    expect(FakeObserver.all).toHaveLength(1);
    act(() => FakeObserver.all[0]!.report(true));
    expect(first).not.toHaveBeenCalled();
    expect(newest).toHaveBeenCalledTimes(1);
  });

  it("watches nothing without more history or without a callback", () => {
    render(<CommitGraphView graph={straight(3)} onLoadMore={vi.fn()} />);
    render(<CommitGraphView graph={straight(3)} hasMore />);
    expect(FakeObserver.all).toHaveLength(0);
  });

  it("keeps rows of commits that stay, and lets a removed row fade away", () => {
    vi.useFakeTimers();
    try {
      const graph = straight(4);
      const { container, rerender } = render(<CommitGraphView graph={graph} />);
      const kept = container.querySelector(`[data-row-hash="${graph.commits[1]!.hash}"]`);
      const shorter = graphOf(
        graph.commits.slice(1).map((c, row) => ({ ...c, row, refs: row === 0 ? ["HEAD -> main"] : [] })),
      );
      rerender(<CommitGraphView graph={shorter} />);
      expect(container.querySelector(`[data-row-hash="${graph.commits[1]!.hash}"]`)).toBe(kept);
      expect(container.querySelector("[data-row-hash]")).toBe(kept);
      // It moved up one row: it springs in from 60 pixels lower.
      expect((kept as HTMLElement).style.animation).toContain("quarvel-row-move-");
      expect((kept as HTMLElement).style.getPropertyValue("--quarvel-move-dy")).toBe("60px");
      expect(container.querySelectorAll("[data-row-hash]")).toHaveLength(3);
      expect(container.querySelectorAll("[data-leaving-row]")).toHaveLength(1);
      act(() => vi.advanceTimersByTime(400));
      expect(container.querySelectorAll("[data-leaving-row]")).toHaveLength(0);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("CommitGraphView at length", () => {
  /** Two unrelated lines of history, interleaved row by row: tracing one leaves the other unlit. */
  function twoLines(count: number): CommitGraph {
    const hash = (line: number, i: number) => `${line}${String(i).padStart(5, "0")}${"9".repeat(34)}`;
    const commits = Array.from({ length: count }, (_, row) => {
      const line = row % 2;
      const i = Math.floor(row / 2);
      const last = Math.floor((count - 1 - line) / 2);
      return commit(hash(line, i), row, i < last ? [hash(line, i + 1)] : [], {
        lane: line,
        refs: row === 0 ? ["HEAD -> main"] : [],
      });
    });
    return graphOf(commits);
  }
  const shownRows = (container: HTMLElement) =>
    [...container.querySelectorAll("[data-row-hash]")].map((r) => r.getAttribute("data-row-hash"));
  const canvasOf = (container: HTMLElement) => container.querySelector<HTMLElement>("[data-row-hash]")!.parentElement!;

  it("keeps only the rows near the viewport in the document, under a canvas as tall as the whole history", async () => {
    const graph = twoLines(3000);
    const { container, row, node } = renderGraph(graph);
    const canvas = canvasOf(container);
    expect(canvas.style.height).toBe(`${60 + 3000 * 60}px`);
    // The rows from the top down to a margin below the viewport, in list order.
    const atTop = shownRows(container);
    expect(atTop.length).toBeGreaterThan(768 / 60);
    expect(atTop.length).toBeLessThan(100);
    expect(atTop).toEqual(graph.commits.slice(0, atTop.length).map((c) => c.hash));
    expect(container.querySelector("[data-rows-above]")).toBeNull();

    // Tracing the top line, then scrolling so that row 200 is at the top of the window.
    await userEvent.hover(within(row(graph.commits[0]!.hash)).getByText(`subject of ${graph.commits[0]!.hash}`));
    expect(node(graph.commits[3]!.hash).style.opacity).toBe("0.28");
    await scrollCanvas(canvas, -200 * 60);
    const deeper = shownRows(container);
    expect(row(graph.commits[0]!.hash)).toBeNull();
    expect(deeper[0]).toBe(graph.commits[190]!.hash);
    expect(deeper).toEqual(graph.commits.slice(190, 190 + deeper.length).map((c) => c.hash));
    expect(deeper.length).toBeLessThan(100);
    // A spacer stands for the rows above, so every row keeps its place on the canvas.
    expect(container.querySelector<HTMLElement>("[data-rows-above]")!.style.height).toBe(`${190 * 60}px`);
    expect(container.querySelector("[data-rows-above]")!.nextElementSibling).toBe(row(graph.commits[190]!.hash));
    // Rows that came into reach are drawn as the trace stands, with their glows.
    expect(node(graph.commits[200]!.hash).style.opacity).toBe("1");
    expect(node(graph.commits[201]!.hash).style.opacity).toBe("0.28");
    expect(node(graph.commits[201]!.hash).style.boxShadow).not.toBe("");
  });

  it("reads where the canvas stands again with every answer, not only on a scroll", () => {
    const graph = twoLines(3000);
    const { container, rerender } = render(<CommitGraphView graph={graph} />);
    // The canvas moved up by 1,500 rows without a scroll event (the content above it shrank, say).
    vi.spyOn(canvasOf(container), "getBoundingClientRect").mockReturnValue({ top: -1500 * 60, left: 0 } as DOMRect);
    rerender(<CommitGraphView graph={{ ...graph, commits: graph.commits.map((c) => ({ ...c })) }} />);
    expect(container.querySelector(`[data-row-hash="${graph.commits[1500]!.hash}"]`)).not.toBeNull();
    expect(container.querySelector(`[data-row-hash="${graph.commits[0]!.hash}"]`)).toBeNull();
  });

  it("draws only the edges, shading and HEAD ring in reach of the viewport, however long the history", async () => {
    const graph = twoLines(3000);
    const { container, row, edge } = renderGraph(graph);
    const [top, second, third] = graph.commits;
    const deep = graph.commits.slice(1500, 1503);
    const paths = () => container.querySelectorAll("[data-edge] path").length;
    const shading = () =>
      [...container.querySelectorAll("svg > rect")].map((r) => [r.getAttribute("y"), r.getAttribute("height")]);

    expect(graph.edges.length).toBeGreaterThan(2900);
    expect(paths()).toBeGreaterThan(0);
    expect(paths()).toBeLessThan(300);
    expect(edge(top!.hash, third!.hash)).not.toBeNull();
    expect(edge(deep[0]!.hash, deep[2]!.hash)).toBeNull();
    expect(container.querySelector(`[data-head-ring="${top!.hash}"]`)).not.toBeNull();
    // Each lane is shaded over the rows in reach, not over the whole 180,000-pixel history.
    expect(shading()).toEqual([
      ["0", "1860"],
      ["0", "1860"],
    ]);

    await scrollCanvas(row(second!.hash).parentElement!, -1500 * 60);
    expect(paths()).toBeLessThan(300);
    expect(edge(deep[0]!.hash, deep[2]!.hash)).not.toBeNull();
    expect(edge(top!.hash, third!.hash)).toBeNull();
    expect(container.querySelector("[data-head-ring]")).toBeNull();
    expect(shading()[0]).toEqual([String(1490 * 60), String((1530 - 1490 + 1) * 60)]);

    // Hover tracing still lights the traced line's edges in reach and dims the other line's.
    await userEvent.hover(within(row(deep[0]!.hash)).getByText(`subject of ${deep[0]!.hash}`));
    expect(edge(deep[0]!.hash, deep[2]!.hash).getAttribute("data-lit")).toBe("true");
    expect(edge(deep[1]!.hash, graph.commits[1503]!.hash).getAttribute("data-lit")).toBe("false");
  });

  it("with 300 lanes draws only the lanes and edges in reach of the viewport's columns, one node per row", async () => {
    // Row i (i < 300) on lane i, its parent 300 rows further down on the same lane.
    const hash = (i: number) => `${String(i).padStart(4, "0")}${"7".repeat(36)}`;
    const graph = graphOf(
      Array.from({ length: 600 }, (_, row) =>
        commit(hash(row), row, row < 300 ? [hash(row + 300)] : [], { lane: row % 300 }),
      ),
    );
    const { container, row, edge } = renderGraph(graph);
    const canvas = row(hash(0)).parentElement!;
    expect(canvas.style.width).toBe("1024px");
    const shadedLanes = () =>
      [...container.querySelectorAll("svg > rect")].map((r) => (Number(r.getAttribute("x")) + 16 - 24) / 32);
    const edgeLanes = () =>
      [...container.querySelectorAll("[data-edge]")].map((g) => Number(g.getAttribute("data-edge")!.slice(0, 4)));

    // At the left edge: the lanes of the lane area and a margin, not all 300.
    expect(shadedLanes()[0]).toBe(0);
    expect(shadedLanes().length).toBeLessThan(60);
    expect(edgeLanes()).toContain(0);
    expect(edgeLanes().every((lane) => shadedLanes().includes(lane))).toBe(true);
    expect(container.querySelectorAll("linearGradient")).toHaveLength(shadedLanes().length);
    for (const r of container.querySelectorAll("[data-row-hash]")) {
      expect(r.firstElementChild!.children).toHaveLength(1);
    }

    // Scrolled to row 160 and the lanes 5,000 pixels to the right: lane 150 (x 4,824) is drawn; lane 10 is not,
    // though its edge from row 10 to row 310 crosses these rows.
    fireEvent.wheel(canvas, { deltaX: 5000 });
    await scrollCanvas(canvas, -160 * 60);
    expect(shadedLanes()).toContain(150);
    expect(shadedLanes()).not.toContain(10);
    expect(shadedLanes().length).toBeLessThan(80);
    expect(edge(hash(150), hash(450))).not.toBeNull();
    expect(edge(hash(10), hash(310))).toBeNull();
    expect(container.querySelectorAll("[data-row-hash]").length).toBeLessThan(100);
  });

  it("picks a reset on a row scrolled to, counting the whole loaded window", async () => {
    const graph = twoLines(3000);
    const onCommitAction = vi.fn();
    const { container, row, node } = renderGraph(graph, { onCommitAction });
    await scrollCanvas(canvasOf(container), -1500 * 60);
    const target = graph.commits[1502]!.hash;
    await userEvent.hover(within(row(target)).getByText(`subject of ${target}`));
    expect(node(graph.commits[1500]!.hash).style.opacity).toBe("1");
    expect(node(graph.commits[1501]!.hash).style.opacity).toBe("0.28");
    expect(within(row(target)).getByText("· click for reset / revert")).toBeInTheDocument();

    await userEvent.click(within(row(target)).getByText(`subject of ${target}`));
    await userEvent.click(within(row(target)).getByText("reset to here"));
    // HEAD's line from row 0 to row 1500: 751 commits, the first five of them far out of the document.
    expect(onCommitAction).toHaveBeenCalledWith("reset", {
      target: { hash: target, message: `subject of ${target}` },
      head: { hash: graph.commits[0]!.hash, message: `subject of ${graph.commits[0]!.hash}` },
      commits: 751,
      affected: [0, 2, 4, 6, 8].map((r) => ({
        hash: graph.commits[r]!.hash,
        message: `subject of ${graph.commits[r]!.hash}`,
      })),
      affectedMore: 746,
    });
  });

  it("pages at the end of a long history, growing in only the rows an answer brings", async () => {
    FakeObserver.all = [];
    (window as unknown as { IntersectionObserver: unknown }).IntersectionObserver = FakeObserver;
    vi.useFakeTimers();
    try {
      const onLoadMore = vi.fn();
      const graph = twoLines(3030);
      const shorter = graphOf(twoLines(3030).commits.slice(0, 3000), { hasMore: true });
      const props = { hasMore: true, onLoadMore };
      const { container, rerender } = render(<CommitGraphView graph={shorter} {...props} />);
      const row = (n: number) => container.querySelector<HTMLElement>(`[data-row-hash="${graph.commits[n]!.hash}"]`);
      expect(row(0)!.style.animation).toBe("quarvel-row-in 0.2s");
      act(() => vi.advanceTimersByTime(700));
      expect(row(0)!.style.animation).toBe("");

      // Scrolled to the end: the last rows are drawn, the footer below them comes within reach, more is asked.
      vi.spyOn(canvasOf(container), "getBoundingClientRect").mockReturnValue({
        top: -(3000 * 60 - 700),
        left: 0,
      } as DOMRect);
      act(() => {
        document.dispatchEvent(new Event("scroll"));
        vi.advanceTimersByTime(20);
      });
      expect(row(2999)).not.toBeNull();
      expect(row(2999)!.style.animation).toBe("");
      const footer = FakeObserver.all.at(-1)!.observed[0]!;
      expect(canvasOf(container).nextElementSibling).toBe(footer);
      act(() => FakeObserver.all.at(-1)!.report(true));
      expect(onLoadMore).toHaveBeenCalledTimes(1);

      // The answer's new rows grow in where they are drawn; the rows that were there stay as they are.
      rerender(<CommitGraphView graph={graph} {...props} />);
      expect(row(3010)!.style.animation).toBe("quarvel-row-in 0.2s");
      expect(row(2999)!.style.animation).toBe("");
      act(() => FakeObserver.all.at(-1)!.report(true));
      expect(onLoadMore).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("CommitGraphView by keyboard", () => {
  /** The graph between two buttons, in a box that scrolls and shows `viewHeight` pixels of it. */
  function renderBetween(graph: CommitGraph, props: Partial<CommitGraphViewProps> = {}, viewHeight = 600) {
    const utils = render(
      <>
        <button type="button">before</button>
        <div data-testid="scroller" style={{ overflowY: "auto" }}>
          <CommitGraphView graph={graph} {...props} />
        </div>
        <button type="button">after</button>
      </>,
    );
    const scroller = utils.getByTestId("scroller");
    vi.spyOn(scroller, "getBoundingClientRect").mockReturnValue({ top: 0, bottom: viewHeight } as DOMRect);
    const row = (hash: string) => utils.container.querySelector<HTMLElement>(`[data-row-hash="${hash}"]`);
    const node = (hash: string) => row(hash)!.querySelector<HTMLElement>("[data-node]")!;
    const tabStops = () =>
      [...utils.container.querySelectorAll("[data-row-hash][tabindex='0']")].map((r) =>
        r.getAttribute("data-row-hash"),
      );
    return { ...utils, scroller, row, node, tabStops };
  }

  it("keeps one row in the tab order, moves it with the arrows, Home and End, and traces the focused commit", async () => {
    const { row, node, tabStops } = renderBetween(branchAndMerge(), { onCommitAction: vi.fn() });
    expect(tabStops()).toEqual([D]);
    await userEvent.click(screen.getByText("before"));
    await userEvent.tab();
    expect(row(D)).toHaveFocus();

    await userEvent.keyboard("{ArrowDown}{ArrowDown}{ArrowDown}");
    expect(row(U)).toHaveFocus();
    expect(tabStops()).toEqual([U]);
    // U's story is B and A: C, on another line, is dimmed.
    expect(node(B).style.opacity).toBe("1");
    expect(node(C).style.opacity).toBe("0.28");

    const moves: [string, string][] = [
      ["{End}", A],
      ["{ArrowDown}", A],
      ["{Home}", D],
      ["{ArrowUp}", D],
      ["{ArrowDown}{ArrowDown}{ArrowDown}{ArrowDown}{ArrowUp}", U],
    ];
    for (const [keys, focused] of moves) {
      await userEvent.keyboard(keys);
      expect(row(focused), keys).toHaveFocus();
    }

    // Tab leaves the graph in one step, and coming back finds the row it left.
    await userEvent.tab();
    expect(screen.getByText("after")).toHaveFocus();
    expect(node(C).style.opacity).toBe("1");
    await userEvent.tab({ shift: true });
    expect(row(U)).toHaveFocus();
  });

  it("opens the focused commit's menu with Enter or the menu key, and Escape closes it back onto the row", async () => {
    const onCommitAction = vi.fn();
    const { row } = renderBetween(branchAndMerge(), { onCommitAction });
    await userEvent.click(screen.getByText("before"));
    await userEvent.tab();
    // The newest commit offers no menu.
    await userEvent.keyboard("{Enter}");
    expect(screen.queryByText("reset to here")).not.toBeInTheDocument();

    await userEvent.keyboard("{ArrowDown}{ArrowDown}{Enter}");
    expect(within(row(F)!).getByText("reset to here")).toHaveFocus();
    await userEvent.tab();
    expect(within(row(F)!).getByText("revert to here")).toHaveFocus();
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByText("reset to here")).not.toBeInTheDocument();
    expect(row(F)).toHaveFocus();

    // The menu key opens it too; the arrows inside the menu stay its own; Enter on a button picks it.
    await userEvent.keyboard("{ArrowDown}{ArrowDown}{ContextMenu}");
    expect(within(row(C)!).getByText("reset to here")).toHaveFocus();
    await userEvent.keyboard("{ArrowDown}{Enter}");
    expect(onCommitAction).toHaveBeenCalledWith(
      "reset",
      expect.objectContaining({ target: { hash: C, message: `subject of ${C}` } }),
    );
    expect(screen.queryByText("reset to here")).not.toBeInTheDocument();

    // A menu the pointer opened closes on Escape wherever the focus went, and the focus goes to its row.
    await userEvent.click(within(row(B)!).getByText(`subject of ${B}`));
    expect(within(row(B)!).getByText("revert to here")).toBeInTheDocument();
    screen.getByText("after").focus();
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByText("revert to here")).not.toBeInTheDocument();
    expect(row(B)).toHaveFocus();
  });

  it("pages through a long history: the focused row is mounted wherever it is and the view scrolls with it", async () => {
    const graph = straight(3000);
    const hash = (r: number) => graph.commits[r]!.hash;
    const { container, scroller, row } = renderBetween(graph, {}, 600);
    const canvas = container.querySelector<HTMLElement>("[data-row-hash]")!.parentElement!;

    // Scrolled half way down with the focus elsewhere, Tab lands on the first row in view.
    await scrollCanvas(canvas, -1500 * 60);
    expect(row(hash(0))).toBeNull();
    await userEvent.click(screen.getByText("before"));
    await userEvent.tab();
    expect(row(hash(1500))).toHaveFocus();

    // A page is the rows the box shows (600 pixels: ten), and the box scrolls by as many.
    scroller.scrollTop = 90000;
    await userEvent.keyboard("{PageDown}");
    expect(row(hash(1510))).toHaveFocus();
    expect(scroller.scrollTop).toBe(90000 + 600);
    await userEvent.keyboard("{PageUp}{PageUp}");
    expect(row(hash(1490))).toHaveFocus();
    expect(scroller.scrollTop).toBe(90000 - 600);

    // The last row takes the focus before any scroll has brought it into reach, placed where it belongs.
    await userEvent.keyboard("{End}");
    expect(row(hash(2999))).toHaveFocus();
    expect(row(hash(2999))!.style.position).toBe("absolute");
    expect(row(hash(2999))!.style.top).toBe(`${2999 * 60}px`);
    expect(row(hash(1500))).not.toBeNull();
    // Scrolled away, it stays in the document with the focus.
    await scrollCanvas(canvas, -300 * 60);
    expect(row(hash(1500))).toBeNull();
    expect(row(hash(2999))).toHaveFocus();

    await userEvent.keyboard("{Home}");
    expect(row(hash(0))).toHaveFocus();
    expect(scroller.scrollTop).toBe(0);
  });
});

describe("CommitGraphView beyond the loaded rows", () => {
  const [X, Y, Z, T] = ["x", "y", "z", "t"].map((letter) => letter.repeat(40)) as [string, string, string, string];
  const pathOf = (group: Element | null) => group?.querySelectorAll("path")[1]?.getAttribute("d") ?? null;

  it("runs the lines of parents not loaded yet down to the bottom, and joins them to the parents once paged in", () => {
    // main (lane 0) merges a side line whose parent, like main's, lies past the window.
    const first = graphOf([commit(M, 0, [X, T], { refs: ["HEAD -> main"] }), commit(X, 1, [Y]), commit(Y, 2, [Z])], {
      hasMore: true,
    });
    const { container, rerender } = renderGraph(first, { hasMore: true });
    const bottom = 60 + 3 * 60;
    expect(ends(pathOf(container.querySelector(`[data-edge="${Y}->${Z}:below"]`))!)).toEqual({
      start: [24, 150],
      end: [24, bottom],
    });
    expect(ends(pathOf(container.querySelector(`[data-edge="${M}->${T}:below"]`))!)).toEqual({
      start: [24, 30],
      end: [56, 90],
    });
    expect(ends(pathOf(container.querySelector(`[data-edge="${M}->${T}:below-run"]`))!)).toEqual({
      start: [56, 90],
      end: [56, bottom],
    });
    // The side line's lane is shaded although no loaded commit stands on it.
    expect(container.querySelectorAll("svg > rect")).toHaveLength(2);

    // Tracing the merge lights its lines into the next page; tracing another line dims them.
    fireEvent.mouseOver(container.querySelector(`[data-row-hash="${M}"]`)!);
    expect(container.querySelector(`[data-edge="${M}->${T}:below-run"]`)!.getAttribute("data-lit")).toBe("true");
    fireEvent.mouseOver(container.querySelector(`[data-row-hash="${Y}"]`)!);
    expect(container.querySelector(`[data-edge="${M}->${T}:below-run"]`)!.getAttribute("data-lit")).toBe("false");

    // The next page holds Z and T: the lines end at them, and what continues a line already drawn is not drawn in.
    const next = graphOf([...first.commits, commit(Z, 3, []), commit(T, 4, [], { lane: 1 })]);
    rerender(<CommitGraphView graph={next} />);
    expect(container.querySelector("[data-edge$=':below']")).toBeNull();
    expect(container.querySelector("[data-edge$=':below-run']")).toBeNull();
    const joined = container.querySelector(`[data-edge="${Y}->${Z}"]`)!;
    expect(ends(pathOf(joined)!).end).toEqual([24, 30 + 3 * 60]);
    expect((joined.querySelectorAll("path")[1] as SVGPathElement).style.animation).toBe("none");
    expect(ends(pathOf(container.querySelector(`[data-edge="${M}->${T}"]`))!).end).toEqual([56, 30 + 4 * 60]);
  });
});

describe("CommitGraphView width", () => {
  /** `lanes` lanes, commit i on lane i mod `lanes`, each with its parent on the same lane further down. */
  function wide(lanes: number, rows = 2 * lanes) {
    const hash = (i: number) => `${String(i).padStart(4, "0")}${"9".repeat(36)}`;
    return graphOf(
      Array.from({ length: rows }, (_, row) =>
        commit(hash(row), row, row + lanes < rows ? [hash(row + lanes)] : [], { lane: row % lanes }),
      ),
    );
  }
  let viewWidth = 1200;
  beforeEach(() => {
    viewWidth = 1200;
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(() => viewWidth);
  });
  afterEach(() => vi.restoreAllMocks());

  it.each([
    // lanes, view width, text column's left edge and width, the lane area's width
    [3, 1200, 140, 1052, null],
    [68, 1200, 560, 632, 540],
    [68, 1920, 884, 1028, 864],
    [300, 700, 300, 392, 280],
  ])(
    "with %i lanes in %i pixels the rows fit the view and the text takes what the lanes leave",
    (lanes, width, textX, textWidth, area) => {
      viewWidth = width;
      const graph = wide(lanes);
      const { container } = renderGraph(graph);
      for (const r of container.querySelectorAll<HTMLElement>("[data-row-hash]")) {
        expect(r.style.width).toBe(`${width}px`);
        const [cell, text] = [...r.children] as HTMLElement[];
        expect(
          cell!.offsetLeft + Number.parseFloat(cell!.style.width) + Number.parseFloat(cell!.style.marginRight),
        ).toBe(textX);
        expect(text!.style.width).toBe(`${textWidth}px`);
      }
      const bar = container.querySelector<HTMLElement>("[data-lane-scroll]");
      if (area === null) {
        expect(bar).toBeNull();
      } else {
        expect(bar!.style.width).toBe(`${area}px`);
        expect((bar!.firstElementChild as HTMLElement).style.width).toBe(`${24 + lanes * 32}px`);
      }
    },
  );

  it.each([
    // view width, where the menu stands: under the text while it fits, else as far left as it must
    [1200, 140],
    [350, 350 - 260],
    [200, 0],
  ])("in %i pixels a commit's menu stands wholly within its row", async (width, left) => {
    viewWidth = width;
    const { row } = renderGraph(branchAndMerge(), { onCommitAction: vi.fn() });
    await userEvent.click(within(row(C)).getByText(`subject of ${C}`));
    const menu = row(C).querySelector<HTMLElement>("[data-commit-popup]")!;
    expect(menu.style.left).toBe(`${left}px`);
  });

  it("scrolls the lanes alone, from a sideways wheel or the lane area's bar, as far as the last lane", () => {
    const graph = wide(68);
    const { container, node, row } = renderGraph(graph);
    const canvas = row(graph.commits[0]!.hash).parentElement!;
    const svg = container.querySelector("svg")!;
    const lane20 = graph.commits[20]!.hash;
    expect(node(lane20).style.marginLeft).toBe(`${24 + 20 * 32 - 7.5}px`);
    // Past the lane area (540 pixels), lane 20's node is cut off with its lane.
    expect((node(lane20).parentElement as HTMLElement).style.overflow).toBe("clip");
    expect((node(graph.commits[0]!.hash).parentElement as HTMLElement).style.overflow).toBe("");

    fireEvent.wheel(canvas, { deltaX: 800 });
    expect(node(lane20).style.marginLeft).toBe(`${24 + 20 * 32 - 7.5 - 800}px`);
    expect(svg.style.transform).toBe("translateX(-800px)");
    // An up-and-down wheel leaves the lanes where they are; Shift turns it sideways; lines count 16 pixels.
    fireEvent.wheel(canvas, { deltaY: 300 });
    expect(svg.style.transform).toBe("translateX(-800px)");
    fireEvent.wheel(canvas, { deltaY: 10, deltaMode: 1, shiftKey: true });
    expect(svg.style.transform).toBe("translateX(-960px)");
    // No further than the last lane: 68 lanes take 2,200 pixels, 540 of them in view.
    fireEvent.wheel(canvas, { deltaX: 99999 });
    expect(svg.style.transform).toBe(`translateX(-${2200 - 540}px)`);

    const bar = container.querySelector<HTMLElement>("[data-lane-scroll]")!;
    expect(bar.scrollLeft).toBe(2200 - 540);
    bar.scrollLeft = 100;
    fireEvent.scroll(bar);
    expect(svg.style.transform).toBe("translateX(-100px)");
    expect(node(lane20).style.marginLeft).toBe(`${24 + 20 * 32 - 7.5 - 100}px`);
  });
});

describe("CommitGraphView over a sequence of answers", () => {
  // The view fed one answer after the other draws, once settled, what a view given only the last answer draws,
  // and a hover, a click and a pick act on the same commits in both: nothing of an answer before stays behind.
  beforeEach(() => {
    reducedMotion = true;
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  });
  afterEach(() => vi.useRealTimers());

  it.each(answerSequences())("%s: drawn and acted on as the last answer alone", (_, answers) => {
    const picked = (onCommitAction: ReturnType<typeof vi.fn>, from = 0) =>
      onCommitAction.mock.calls.slice(from).map((call) => call[1]);
    const settle = () => act(() => vi.advanceTimersByTime(2000));
    // Each element with its attributes, its style's declarations in order of name, and its own text.
    const drawing = (drawn: { container: HTMLElement }) =>
      [...drawn.container.querySelectorAll("*")].map((element) => {
        const attributes = [...element.attributes]
          .filter((attribute) => attribute.name !== "style")
          .map((attribute) => `${attribute.name}=${attribute.value}`);
        const style = (element as HTMLElement).style;
        const names = style ? Array.from({ length: style.length }, (_, i) => style.item(i)) : [];
        const declarations = names.sort().map((name) => `${name}:${style.getPropertyValue(name)}`);
        const text = [...element.childNodes]
          .filter((node) => node.nodeType === Node.TEXT_NODE)
          .map((n) => n.textContent);
        return [element.tagName, ...attributes, ...declarations, ...text].join(" ");
      });
    const fed = vi.fn();
    const view = render(<CommitGraphView graph={answers[0]!} onCommitAction={fed} />);
    settle();
    for (const [step, answer] of answers.entries()) {
      view.rerender(<CommitGraphView graph={answer} onCommitAction={fed} />);
      settle();
      const made = vi.fn();
      const pickedBefore = fed.mock.calls.length;
      const alone = render(<CommitGraphView graph={answer} onCommitAction={made} />);
      settle();
      expect(drawing(view), `answer ${step}`).toEqual(drawing(alone));
      // The lit path of a commit in the middle of the rows drawn, and the offer of one further down.
      const rows = [view, alone].map((drawn) => [...drawn.container.querySelectorAll<HTMLElement>("[data-row-hash]")]);
      const middle = Math.floor(rows[0]!.length / 2);
      for (const drawn of rows) fireEvent.mouseOver(drawn[middle]!);
      settle();
      expect(drawing(view), `answer ${step}, hovered`).toEqual(drawing(alone));
      for (const drawn of rows) {
        fireEvent.click(drawn[middle + 2]!);
        const reset = drawn[middle + 2]!.querySelector("[data-commit-action=reset]");
        if (reset) fireEvent.click(reset);
        fireEvent.mouseLeave(drawn[middle]!.parentElement!);
      }
      expect(picked(fed, pickedBefore), `answer ${step}`).toEqual(picked(made));
      alone.unmount();
    }
    expect(fed).toHaveBeenCalled();
    view.unmount();
  });
});
