import { act, fireEvent, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  rowsToMount,
  useWindowedRows,
  ViewportSignal,
  type RowReach,
  type WindowedRowsOptions,
} from "./useWindowedRows";

const WINDOW = { width: window.innerWidth, height: window.innerHeight };
afterEach(() => {
  window.innerWidth = WINDOW.width;
  window.innerHeight = WINDOW.height;
});

/** A list whose box stands where `moveTo` puts it (jsdom lays nothing out), and the reach the hook finds for it. */
function renderReach(options: WindowedRowsOptions, top = 0, left = 0) {
  const list = document.createElement("div");
  const box = vi.spyOn(list, "getBoundingClientRect").mockReturnValue({ top, left } as DOMRect);
  const ref = { current: list };
  const hook = renderHook((props: WindowedRowsOptions) => useWindowedRows(ref, props), { initialProps: options });
  const moveTo = (nextTop: number, nextLeft = 0) => box.mockReturnValue({ top: nextTop, left: nextLeft } as DOMRect);
  return { ...hook, box, moveTo };
}

/** Lets the frame after a scroll (or a resize) come. */
async function nextFrame(event: () => void = () => fireEvent.scroll(document)) {
  await act(async () => {
    event();
    await new Promise((resolve) => requestAnimationFrame(resolve));
  });
}

const range = (first: number, end: number) => Array.from({ length: end - first }, (_, i) => first + i);

describe("useWindowedRows", () => {
  // The three lists' settings: the staging area (38-pixel rows, 30 beyond), the hunk view (19.2, 40) and the
  // graph (60, 10, and 320 pixels beyond the window's sides). `top` is the list's top edge below the window's.
  it.each([
    ["the staging area at the top", 38, 30, 0, 768, 20_000, range(0, 60)],
    ["the staging area at row 12,345", 38, 30, -12_345 * 38, 768, 20_000, range(12_300, 12_420)],
    ["the hunk view in the middle of row 5,000", 19.2, 40, -(5_000 * 19.2 + 5), 768, 10_001, range(4_960, 5_120)],
    ["the graph at row 200", 60, 10, -200 * 60, 768, 3_000, range(190, 230)],
    ["the graph's last rows", 60, 10, -(3_000 * 60 - 700), 768, 3_000, range(2_970, 3_000)],
    ["a tall window", 38, 30, -1_000 * 38, 2_000, 20_000, range(960, 1_110)],
    ["a list shorter than the window", 38, 30, 100, 768, 5, range(0, 5)],
    ["a list far below the window", 38, 30, 2_000, 768, 500, []],
    ["a list scrolled far past its end", 38, 30, -900 * 38, 768, 300, []],
  ])("mounts the rows in view and the margin for %s", (_name, rowHeight, overscan, top, height, count, rows) => {
    window.innerHeight = height;
    const { result } = renderReach({ rowHeight, overscan }, top);
    expect(rowsToMount(result.current, count)).toStrictEqual(rows);
    // Every column is in reach of a list that asks for no column margin.
    expect([result.current.left, result.current.right]).toStrictEqual([-Infinity, Infinity]);
  });

  it.each([
    ["at the left edge", 0, [-320, 1_600]],
    ["5,000 pixels to the right", -5_000, [4_480, 6_400]],
  ])("reaches the columns in view and the margin %s", (_name, left, columns) => {
    const { result } = renderReach({ rowHeight: 60, overscan: 10, overscanX: 320 }, 0, left);
    expect([result.current.left, result.current.right]).toStrictEqual(columns);
  });

  it("follows scrolls and resizes once a frame, moving only in whole steps", async () => {
    const { result, moveTo, box } = renderReach({ rowHeight: 38, overscan: 30 });
    const measured = box.mock.calls.length;
    const before = result.current;

    // A few rows of scrolling stay within the step: the reach is the same object, so nothing draws again.
    moveTo(-5 * 38);
    await nextFrame();
    expect(result.current).toBe(before);

    // Three scrolls before the frame measure once.
    moveTo(-1_000 * 38);
    await nextFrame(() => {
      fireEvent.scroll(document);
      fireEvent.scroll(document);
      fireEvent.scroll(document);
    });
    expect(box.mock.calls.length).toBe(measured + 2);
    expect([result.current.first, result.current.end]).toStrictEqual([960, 1_080]);

    // A taller window reaches further down.
    window.innerHeight = 2_000;
    await nextFrame(() => window.dispatchEvent(new Event("resize")));
    expect([result.current.first, result.current.end]).toStrictEqual([960, 1_110]);
  });

  it("measures again for a new remeasure value, without a scroll", () => {
    const { result, rerender, moveTo } = renderReach({ rowHeight: 60, overscan: 10, remeasure: 1 });
    moveTo(-1_500 * 60);
    rerender({ rowHeight: 60, overscan: 10, remeasure: 1 });
    expect(result.current.first).toBe(0);
    rerender({ rowHeight: 60, overscan: 10, remeasure: 2 });
    expect([result.current.first, result.current.end]).toStrictEqual([1_490, 1_530]);
  });

  it("follows a shared signal instead of its own listeners, and stops when unmounted", async () => {
    const signal = new ViewportSignal();
    const { result, moveTo, box, unmount } = renderReach({ rowHeight: 38, overscan: 30, signal });
    moveTo(-1_000 * 38);
    // Nobody listens to the document for this list: a scroll alone changes nothing.
    await nextFrame();
    expect(result.current.first).toBe(0);

    const stop = signal.listen();
    await nextFrame();
    expect(result.current.first).toBe(960);
    signal.schedule();
    signal.schedule();
    const measured = box.mock.calls.length;
    await nextFrame(() => {});
    expect(box.mock.calls.length).toBe(measured + 1);

    unmount();
    moveTo(0);
    await nextFrame();
    expect(box.mock.calls.length).toBe(measured + 1);
    stop();
  });
});

describe("rowsToMount", () => {
  const reach: RowReach = { first: 100, end: 160, left: -Infinity, right: Infinity };
  it.each([
    ["no held row", null, 200, range(100, 160)],
    ["a held row above the reach, first", 4, 200, [4, ...range(100, 160)]],
    ["a held row below the reach, last", 180, 200, [...range(100, 160), 180]],
    ["a held row in reach, once", 120, 200, range(100, 160)],
    ["a held row the list no longer holds", 180, 150, range(100, 150)],
    ["a list that ends above the reach", null, 80, []],
  ])("mounts the rows in reach with %s", (_name, held, count, rows) => {
    expect(rowsToMount(reach, count, held)).toStrictEqual(rows);
  });
});
