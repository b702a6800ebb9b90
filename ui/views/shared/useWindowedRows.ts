// Long lists draw only the rows near the window. Every row of such a list has one height, so a row's place
// follows from its number: the list reserves the height of all its rows (the scroll bar stays honest) and mounts
// only the rows in reach, each placed where it belongs, or after a spacer that stands for the rows above.
//
// The reach is what is in view plus a margin of rows beyond each edge, rounded out to whole steps of that margin,
// so it changes only every few rows of scrolling. It is measured before the list is first painted, again whenever
// the caller says the list may have moved, and, at most once a frame, after every scroll of any scrolling ancestor
// and every resize of the window.
import { useCallback, useEffect, useLayoutEffect, useState, type RefObject } from "react";

/** The part of a list in reach of the window. */
export interface RowReach {
  /** The first row in reach; never below 0. */
  first: number;
  /**
   * One past the last row in reach. It is not bounded by the list's length: the caller clamps it to the rows it
   * holds (which may have changed since the reach was measured).
   */
  end: number;
  /** The columns in reach, in pixels from the list's left edge; without a column margin, every column. */
  left: number;
  right: number;
}

export interface WindowedRowsOptions {
  /** Every row's height, in pixels. */
  rowHeight: number;
  /** Rows in reach beyond each edge of the window; the reach moves in steps of this many rows. */
  overscan: number;
  /** Pixels in reach beyond the window's left and right edges, moving in steps of as many; none: every column. */
  overscanX?: number;
  /**
   * Any value; a new one means the list may have moved without a scroll (a new answer above it, say), and the reach
   * is measured again.
   */
  remeasure?: unknown;
  /** Several lists of one view can share one signal instead of each following the scrolls and resizes itself. */
  signal?: ViewportSignal | null;
}

const step = (value: number, by: number, round: (x: number) => number) => round(value / by) * by;

/**
 * The reach of a list whose box's top-left corner is at (`left`, `top`) in a window of `viewWidth` by `viewHeight`
 * pixels: the rows in view and `overscan` more beyond each edge, rounded out to whole steps of `overscan`; and,
 * with `overscanX`, the columns likewise in pixels.
 */
export function reachOf(
  top: number,
  left: number,
  viewWidth: number,
  viewHeight: number,
  { rowHeight, overscan, overscanX }: Pick<WindowedRowsOptions, "rowHeight" | "overscan" | "overscanX">,
): RowReach {
  const firstInView = Math.floor(-top / rowHeight);
  const endInView = Math.ceil((viewHeight - top) / rowHeight);
  const first = Math.max(0, step(firstInView - overscan, overscan, Math.floor));
  const end = Math.max(first, step(endInView + overscan, overscan, Math.ceil));
  if (overscanX === undefined) return { first, end, left: -Infinity, right: Infinity };
  return {
    first,
    end,
    left: step(-left - overscanX, overscanX, Math.floor),
    right: step(viewWidth - left + overscanX, overscanX, Math.ceil),
  };
}

const sameReach = (a: RowReach, b: RowReach) =>
  a.first === b.first && a.end === b.end && a.left === b.left && a.right === b.right;

/**
 * The rows of a list of `count` rows to mount, in order: those in reach that the list holds, and `held` (the row
 * that has the keyboard's focus) wherever it is, so that scrolling it out of reach never takes the focus away.
 */
export function rowsToMount(reach: RowReach, count: number, held: number | null = null): number[] {
  const first = Math.min(reach.first, count);
  const end = Math.min(reach.end, count);
  const keep = held !== null && held >= 0 && held < count && (held < first || held >= end) ? held : null;
  const rows: number[] = [];
  if (keep !== null && keep < first) rows.push(keep);
  for (let row = first; row < end; row++) rows.push(row);
  if (keep !== null && keep >= end) rows.push(keep);
  return rows;
}

/**
 * Tells its listeners to look again where they stand, at most once a frame: after a scroll of any scrolling
 * ancestor or a resize of the window while it listens, and whenever `schedule` is called.
 */
export class ViewportSignal {
  private readonly listeners = new Set<() => void>();
  private frame = 0;

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  readonly schedule = () => {
    if (this.frame === 0) this.frame = requestAnimationFrame(this.notify);
  };

  /** Follows the document's scrolls and the window's resizes until the returned function is called. */
  listen(): () => void {
    document.addEventListener("scroll", this.schedule, { capture: true, passive: true });
    window.addEventListener("resize", this.schedule);
    return () => {
      document.removeEventListener("scroll", this.schedule, { capture: true });
      window.removeEventListener("resize", this.schedule);
      if (this.frame !== 0) cancelAnimationFrame(this.frame);
      this.frame = 0;
    };
  }

  private readonly notify = () => {
    this.frame = 0;
    for (const listener of this.listeners) listener();
  };
}

/**
 * One signal for the lists of a view, following scrolls and resizes while the view is mounted, and the ref that
 * has it also follow an element's size (cards above a list coming, going or opening move the list).
 */
export function useViewportSignal(): [ViewportSignal, (node: HTMLElement | null) => (() => void) | undefined] {
  const [signal] = useState(() => new ViewportSignal());
  useEffect(() => signal.listen(), [signal]);
  const observeSize = useCallback(
    (node: HTMLElement | null) => {
      if (node === null || typeof ResizeObserver === "undefined") return undefined;
      const observer = new ResizeObserver(signal.schedule);
      observer.observe(node);
      return () => observer.disconnect();
    },
    [signal],
  );
  return [signal, observeSize];
}

/** The reach of the list `listRef` points at (see above); until the list is there, the reach of one at the top. */
export function useWindowedRows(listRef: RefObject<Element | null>, options: WindowedRowsOptions): RowReach {
  const { rowHeight, overscan, overscanX, remeasure, signal } = options;
  const [reach, setReach] = useState(() =>
    reachOf(0, 0, window.innerWidth, window.innerHeight, { rowHeight, overscan, overscanX }),
  );
  useLayoutEffect(() => {
    const measure = () => {
      const list = listRef.current;
      if (list === null) return;
      const box = list.getBoundingClientRect();
      const next = reachOf(box.top, box.left, window.innerWidth, window.innerHeight, {
        rowHeight,
        overscan,
        overscanX,
      });
      setReach((now) => (sameReach(now, next) ? now : next));
    };
    measure();
    if (signal) return signal.subscribe(measure);
    const own = new ViewportSignal();
    own.subscribe(measure);
    return own.listen();
  }, [listRef, rowHeight, overscan, overscanX, remeasure, signal]);
  return reach;
}
