import { useLayoutEffect, useRef, type RefObject } from "react";

/**
 * Endless animations drawn on a timer instead of every frame. The window paints without compositing, so every
 * frame an animation asks for is laid out, painted and copied to the screen by both of the view's processes,
 * whether or not it moved anything. A slow drift or a soft pulse looks the same drawn a few times a second at
 * whole-pixel steps, so each loop samples its own curve at the times it names and writes only what changed.
 *
 * Loops that share a step length wake on one grid (multiples of the step since the page started), so the timers
 * of one screen fire together and the screen is drawn once for all of them.
 */

/** One write of a loop: attribute or style values by name; a value that did not change since the last write is skipped. */
export type LoopFrame = Record<string, string>;

export interface SteppedLoop {
  /** Length of one round, in milliseconds. */
  periodMs: number;
  /** Time between two samples, in milliseconds. */
  stepMs: number;
  /** Where the round starts, in milliseconds of the page's clock (`performance.now()`); 0 by default. */
  startMs?: number;
  /** The values at `phase` (0 to 1 through the round); written to the element's style, or attributes with `asAttributes`. */
  frame: (phase: number) => LoopFrame;
  asAttributes?: boolean;
}

/** Starts drawing `loop` on `element`; answers the function that stops it. */
export function startSteppedLoop(element: Element, loop: SteppedLoop): () => void {
  const written: LoopFrame = {};
  let timer: ReturnType<typeof setTimeout> | null = null;
  const write = (values: LoopFrame) => {
    for (const [name, value] of Object.entries(values)) {
      if (written[name] === value) continue;
      written[name] = value;
      if (loop.asAttributes) element.setAttribute(name, value);
      else (element as HTMLElement).style.setProperty(name, value);
    }
  };
  const tick = () => {
    const now = performance.now();
    const since = now - (loop.startMs ?? 0);
    const phase = since < 0 ? 0 : (since % loop.periodMs) / loop.periodMs;
    write(loop.frame(phase));
    const next = (Math.floor(now / loop.stepMs) + 1) * loop.stepMs;
    timer = setTimeout(tick, Math.max(1, next - now));
  };
  tick();
  return () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}

/** Draws `loop` on the element behind `ref` while `running`; stopped, the element keeps what `rest` gives it. */
export function useSteppedLoop(
  ref: RefObject<Element | null>,
  running: boolean,
  loop: SteppedLoop,
  rest: LoopFrame,
): void {
  const latest = useRef({ loop, rest });
  latest.current = { loop, rest };
  // Before the first paint, so the element never shows without its values.
  useLayoutEffect(() => {
    const element = ref.current;
    if (element === null) return;
    const { loop: current, rest: still } = latest.current;
    if (!running) {
      for (const [name, value] of Object.entries(still)) {
        if (current.asAttributes) element.setAttribute(name, value);
        else (element as HTMLElement).style.setProperty(name, value);
      }
      return;
    }
    return startSteppedLoop(element, current);
  }, [ref, running]);
}

/** The ease-in-out curve (cubic Bézier 0.42, 0, 0.58, 1) at `t` from 0 to 1. */
export function easeInOut(t: number): number {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // Solve x(u) = t for the curve's parameter u by bisection, then answer y(u).
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 24; i++) {
    const u = (lo + hi) / 2;
    const x = 3 * (1 - u) * (1 - u) * u * 0.42 + 3 * (1 - u) * u * u * 0.58 + u * u * u;
    if (x < t) lo = u;
    else hi = u;
  }
  const u = (lo + hi) / 2;
  return 3 * (1 - u) * u * u + u * u * u;
}

/**
 * A value through keyframes spread over the round (`times`, 0 to 1, as many as `values`), eased in and out
 * between each pair, as the animation library's keyframes with ease "easeInOut" are.
 */
export function keyframesAt(phase: number, values: number[], times?: number[]): number {
  const at = times ?? values.map((_, i) => i / (values.length - 1));
  for (let i = 1; i < values.length; i++) {
    if (phase <= at[i]!) {
      const span = at[i]! - at[i - 1]!;
      const t = span > 0 ? (phase - at[i - 1]!) / span : 1;
      return values[i - 1]! + (values[i]! - values[i - 1]!) * easeInOut(t);
    }
  }
  return values[values.length - 1]!;
}
