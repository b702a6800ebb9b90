// Finds the element a tour step lights and follows its rectangle: on the next frame, again a moment later (an
// anchor drawn only after the frame switched tabs), and on every resize of the window.
import { useLayoutEffect, useState } from "react";
import { TOUR_REMEASURE_DELAY_MS, type Rect } from "./placement";

function measure(id: string): Rect | null {
  for (const element of document.querySelectorAll("[data-tour]")) {
    if (element.getAttribute("data-tour") !== id) continue;
    const box = element.getBoundingClientRect();
    return { top: box.top, left: box.left, width: box.width, height: box.height };
  }
  return null;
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
    const update = () => {
      const next = measure(id);
      setRect((current) => (sameRect(current, next) ? current : next));
    };
    // At once, so the spotlight moves straight from the last anchor to this one; then again once drawn.
    update();
    const frame = requestAnimationFrame(update);
    const timer = setTimeout(update, TOUR_REMEASURE_DELAY_MS);
    window.addEventListener("resize", update);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      window.removeEventListener("resize", update);
    };
  }, [id]);

  return id === null ? null : rect;
}
