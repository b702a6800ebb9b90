// Keeps the keyboard inside one part of the page while it is open (the tour's card, the welcome dialog):
// everything around it is made inert, so neither Tab nor a pointer reaches what lies behind; Tab and Shift+Tab
// go round its own controls; and when it closes, focus goes back to where it was before.
import { useLayoutEffect, type RefObject } from "react";

/** The control a contained part focuses first: its main button. */
export const AUTOFOCUS_ATTRIBUTE = "data-autofocus";

const FOCUSABLE = [
  "button:not([disabled])",
  "a[href]",
  "input:not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  '[tabindex]:not([tabindex="-1"])',
].join(",");

// The parts open now, the last one opened on top: only that one keeps the keyboard, so a dialog still fading
// out under the tour never pulls focus back to itself.
const open: HTMLElement[] = [];
// How many open parts made each element inert. An element that was inert already is left to whoever made it so.
const inertHolds = new Map<Element, number>();

function holdInert(element: Element) {
  const holds = inertHolds.get(element);
  if (holds !== undefined) inertHolds.set(element, holds + 1);
  else if (!element.hasAttribute("inert")) {
    inertHolds.set(element, 1);
    element.setAttribute("inert", "");
  }
}

function releaseInert(element: Element) {
  const holds = inertHolds.get(element);
  if (holds === undefined) return;
  if (holds > 1) inertHolds.set(element, holds - 1);
  else {
    inertHolds.delete(element);
    element.removeAttribute("inert");
  }
}

/** Everything in the document beside the part: the siblings of the part and of each box around it. */
function around(part: HTMLElement): Element[] {
  const out: Element[] = [];
  for (let node: HTMLElement = part; node.parentElement && node !== document.body; node = node.parentElement) {
    for (const sibling of node.parentElement.children) if (sibling !== node) out.push(sibling);
  }
  return out;
}

/** The part's controls that Tab stops at, in order; none inside an inert box (a card on its way out). */
function stops(part: HTMLElement): HTMLElement[] {
  return Array.from(part.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((element) => !element.closest("[inert]"));
}

/** The part's main control, or its first one. */
export function focusFirst(part: HTMLElement) {
  const controls = stops(part);
  const first = controls.find((element) => element.hasAttribute(AUTOFOCUS_ATTRIBUTE)) ?? controls[0];
  first?.focus({ preventScroll: true });
}

const nowhere = () => document.activeElement === null || document.activeElement === document.body;

/**
 * While mounted, the element in `ref` keeps the keyboard. `fallback` (a function that stays the same) names
 * where focus goes when it closes and the control focused before it opened is gone.
 */
export function useFocusContainment(ref: RefObject<HTMLElement | null>, fallback: () => HTMLElement | null) {
  // Laid out before anything in the part takes focus, so what had it before is still known.
  useLayoutEffect(() => {
    const part = ref.current;
    if (!part) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const held = around(part);
    held.forEach(holdInert);
    open.push(part);
    const onTop = () => open[open.length - 1] === part;

    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Tab" || !onTop()) return;
      event.preventDefault();
      const controls = stops(part);
      if (controls.length === 0) return;
      const at = controls.indexOf(document.activeElement as HTMLElement);
      const next =
        at === -1
          ? event.shiftKey
            ? controls.length - 1
            : 0
          : (at + (event.shiftKey ? -1 : 1) + controls.length) % controls.length;
      controls[next]!.focus({ preventScroll: true });
    };
    // Focus that lands outside (a control drawn behind after it opened, focused by a script) comes back.
    const onFocusIn = (event: FocusEvent) => {
      if (onTop() && event.target instanceof Node && !part.contains(event.target)) focusFirst(part);
    };
    document.addEventListener("keydown", onKeyDown, true);
    document.addEventListener("focusin", onFocusIn, true);
    if (!part.contains(document.activeElement)) focusFirst(part);

    return () => {
      document.removeEventListener("keydown", onKeyDown, true);
      document.removeEventListener("focusin", onFocusIn, true);
      open.splice(open.indexOf(part), 1);
      held.forEach(releaseInert);
      // Only when focus went down with the part: a part opened on top of it keeps its own.
      if (!nowhere() && !part.contains(document.activeElement)) return;
      const back = before?.isConnected && !before.closest("[inert]") ? before : fallback();
      back?.focus({ preventScroll: true });
      if (nowhere() || part.contains(document.activeElement)) fallback()?.focus({ preventScroll: true });
    };
  }, [ref, fallback]);
}
