// Finds the element a tour step lights and follows its rectangle: on the next frame, again a moment later (an
// anchor drawn only after the frame switched tabs), and on every resize or scroll. An anchor partly scrolled
// out of its box is brought into view first, and only the part of it on screen counts.
import { useLayoutEffect, useState } from "react";
import { TOUR_REMEASURE_DELAY_MS, type Rect } from "./placement";

function find(id: string): Element | null {
  for (const element of document.querySelectorAll("[data-tour]")) {
    if (element.getAttribute("data-tour") === id) return element;
  }
  return null;
}

function intersect(a: Rect, b: Rect): Rect | null {
  const top = Math.max(a.top, b.top);
  const left = Math.max(a.left, b.left);
  const bottom = Math.min(a.top + a.height, b.top + b.height);
  const right = Math.min(a.left + a.width, b.left + b.width);
  return bottom > top && right > left ? { top, left, width: right - left, height: bottom - top } : null;
}

const rectOf = (element: Element): Rect => {
  const box = element.getBoundingClientRect();
  return { top: box.top, left: box.left, width: box.width, height: box.height };
};

/**
 * The part of the element that can be seen: its rectangle cut to every box around it that clips what runs
 * past it, and to the window. An element that cannot be seen at all keeps its whole rectangle.
 */
export function visibleRect(element: Element): Rect {
  const whole = rectOf(element);
  let seen: Rect | null = intersect(whole, { top: 0, left: 0, width: window.innerWidth, height: window.innerHeight });
  for (let box = element.parentElement; box && seen && box !== document.body; box = box.parentElement) {
    const style = getComputedStyle(box);
    if (style.overflowX !== "visible" || style.overflowY !== "visible") seen = intersect(seen, rectOf(box));
  }
  return seen ?? whole;
}

function sameRect(a: Rect | null, b: Rect | null) {
  if (a === null || b === null) return a === b;
  return a.top === b.top && a.left === b.left && a.width === b.width && a.height === b.height;
}

/** The anchor's rectangle in window coordinates, or none when there is no id or no element carries it. */
export function useTourAnchorRect(id: string | null): Rect | null {
  const [rect, setRect] = useState<Rect | null>(null);

  useLayoutEffect(() => {
    if (id === null) {
      setRect(null);
      return;
    }
    let shown: Element | null = null;
    const update = () => {
      const element = find(id);
      if (element && element !== shown) {
        // Once per element: after that the person's own scrolling is left alone.
        shown = element;
        element.scrollIntoView?.({ block: "nearest", inline: "nearest" });
      }
      const next = element ? visibleRect(element) : null;
      setRect((current) => (sameRect(current, next) ? current : next));
    };
    // At once, so the spotlight moves straight from the last anchor to this one; then again once drawn.
    update();
    const frame = requestAnimationFrame(update);
    const timer = setTimeout(update, TOUR_REMEASURE_DELAY_MS);
    window.addEventListener("resize", update);
    // Capturing: a box that scrolls inside the page sends its scroll to no one above it.
    window.addEventListener("scroll", update, true);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      window.removeEventListener("resize", update);
      window.removeEventListener("scroll", update, true);
    };
  }, [id]);

  return id === null ? null : rect;
}
