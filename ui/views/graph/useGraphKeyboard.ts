// The graph's keyboard: one row of the history is in the tab order (a roving tab stop); the arrows, Page Up,
// Page Down, Home and End move the focus along the rows and scroll them with it; Enter or the context-menu key
// opens the focused commit's reset / revert menu, and Escape closes that menu and gives the focus back to its row.
//
// The history is windowed, so the row that is to take the focus may not be in the document yet: the view mounts
// the focused row wherever it is (`heldRow`), the focus moves once the row is there, and a row scrolled out of
// reach while it has the focus stays mounted, so the keyboard never loses its place.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type FocusEvent as ReactFocusEvent,
  type KeyboardEvent as ReactKeyboardEvent,
  type RefObject,
} from "react";
import type { GraphCommit } from "../../commands/records";

export interface GraphKeyboardOptions {
  canvasRef: RefObject<HTMLDivElement | null>;
  commits: GraphCommit[];
  rowHeight: number;
  /** The rows in the document: `first` to `last`, both included. */
  first: number;
  last: number;
  /** The commit whose menu is open, or none. */
  popupHash: string | null;
  setPopupHash: (hash: string | null) => void;
  /** Whether a commit offers the menu. */
  actionable: (hash: string) => boolean;
}

export interface GraphKeyboard {
  /** The one row in the tab order. */
  tabStop: string | null;
  /** A row to mount beyond the rows in reach: the one with the focus, or the one the focus is moving to. */
  heldRow: number | null;
  /** The row the keyboard put the focus on, traced like a hovered one; none while the pointer chose it. */
  traced: string | null;
  onKeyDown: (event: ReactKeyboardEvent) => void;
  onFocus: (event: ReactFocusEvent) => void;
  onBlur: (event: ReactFocusEvent) => void;
  onMouseDown: () => void;
}

// Hashes are hexadecimal: nothing in them needs quoting.
const rowSelector = (hash: string) => `[data-row-hash="${hash}"]`;

function hashOf(target: EventTarget | null): string | null {
  if (!(target instanceof Element)) return null;
  return target.closest("[data-row-hash]")?.getAttribute("data-row-hash") ?? null;
}

/** The box the rows scroll in: the nearest ancestor that scrolls, else the document. */
function scrollerOf(element: Element): HTMLElement | null {
  for (let at = element.parentElement; at !== null; at = at.parentElement) {
    const overflow = getComputedStyle(at).overflowY;
    if (overflow === "auto" || overflow === "scroll") return at;
  }
  return document.scrollingElement instanceof HTMLElement ? document.scrollingElement : null;
}

/** The part of the window the scroller shows, top and bottom in window coordinates. */
function viewOf(scroller: HTMLElement | null): { top: number; bottom: number } {
  if (scroller === null || scroller === document.scrollingElement) return { top: 0, bottom: window.innerHeight };
  const box = scroller.getBoundingClientRect();
  return { top: Math.max(0, box.top), bottom: Math.min(window.innerHeight, box.bottom) };
}

export function useGraphKeyboard({
  canvasRef,
  commits,
  rowHeight,
  first,
  last,
  popupHash,
  setPopupHash,
  actionable,
}: GraphKeyboardOptions): GraphKeyboard {
  const [cursor, setCursor] = useState<string | null>(null);
  const [inside, setInside] = useState(false);
  const [traced, setTraced] = useState<string | null>(null);
  // The row (or, with `menu`, the first button of its menu) that takes the focus once it is in the document.
  const pending = useRef<{ hash: string; menu: boolean } | null>(null);
  const pointer = useRef(false);
  // Set while the focus is being moved here: the row it lands on is the one asked for.
  const moving = useRef(false);

  const rowOf = (hash: string | null) => {
    if (hash === null) return -1;
    return commits.findIndex((commit) => commit.hash === hash);
  };
  const cursorRow = rowOf(cursor);
  const mounted = (row: number) => row >= first && row <= last && row < commits.length;
  // The focus holds its row in the document; so does a move the focus is still waiting for.
  const pendingRow = pending.current === null ? -1 : rowOf(pending.current.hash);
  const heldRow = pendingRow >= 0 ? pendingRow : inside && cursorRow >= 0 ? cursorRow : null;
  const tabStop =
    cursorRow >= 0 && (mounted(cursorRow) || heldRow === cursorRow)
      ? cursor
      : (commits[Math.min(first, commits.length - 1)]?.hash ?? null);

  useLayoutEffect(() => {
    const wanted = pending.current;
    const canvas = canvasRef.current;
    if (wanted === null || canvas === null) return;
    const row = canvas.querySelector<HTMLElement>(rowSelector(wanted.hash));
    if (row === null) return;
    pending.current = null;
    const target = (wanted.menu && row.querySelector<HTMLElement>("[data-commit-action]")) || row;
    moving.current = true;
    try {
      target.focus({ preventScroll: true });
    } finally {
      moving.current = false;
    }
    row.scrollIntoView?.({ block: "nearest" });
    // A menu opened near the bottom of the view is scrolled up into it, both its choices. It is measured by its
    // layout box: it is still growing in, and its drawn box is smaller.
    const menu = wanted.menu ? row.querySelector<HTMLElement>("[data-commit-popup]") : null;
    const scroller = scrollerOf(row);
    if (menu !== null && scroller !== null) {
      const below = row.getBoundingClientRect().top + menu.offsetTop + menu.offsetHeight - viewOf(scroller).bottom;
      if (below > 0) scroller.scrollTop += below;
    }
  });

  const moveTo = useCallback(
    (hash: string, menu = false) => {
      pending.current = { hash, menu };
      setCursor(hash);
      setTraced(hash);
    },
    [setCursor],
  );

  // Escape closes the menu wherever the focus is, and the focus goes back to the menu's row.
  useEffect(() => {
    if (popupHash === null) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      event.preventDefault();
      setPopupHash(null);
      moveTo(popupHash);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [popupHash, setPopupHash, moveTo]);

  const onKeyDown = (event: ReactKeyboardEvent) => {
    const target = event.target as Element;
    const hash = hashOf(target);
    // The menu's buttons keep their own keys.
    if (hash === null || target.closest("[data-commit-popup]") || event.altKey || event.ctrlKey || event.metaKey) {
      return;
    }
    if (event.key === "Enter" || event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey)) {
      event.preventDefault();
      if (!actionable(hash)) return;
      setPopupHash(hash);
      pending.current = { hash, menu: true };
      setCursor(hash);
      return;
    }
    const at = rowOf(hash);
    if (at < 0) return;
    const canvas = canvasRef.current;
    const scroller = canvas === null ? null : scrollerOf(canvas);
    const view = viewOf(scroller);
    const page = Math.max(1, Math.floor((view.bottom - view.top) / rowHeight));
    const end = commits.length - 1;
    const to: Record<string, number> = {
      ArrowDown: at + 1,
      ArrowUp: at - 1,
      PageDown: at + page,
      PageUp: at - page,
      Home: 0,
      End: end,
    };
    const next = to[event.key];
    if (next === undefined || event.shiftKey) return;
    event.preventDefault();
    const row = Math.max(0, Math.min(end, next));
    // A page moves the view by as many rows as the focus; Home and End take the view to the history's ends (the
    // legend above the first row, the footer below the last).
    if (scroller !== null) {
      if (event.key === "Home") scroller.scrollTop = 0;
      else if (event.key === "End") scroller.scrollTop = scroller.scrollHeight;
      else if (event.key === "PageDown" || event.key === "PageUp") scroller.scrollTop += (row - at) * rowHeight;
    }
    if (popupHash !== null) setPopupHash(null);
    moveTo(commits[row]!.hash);
  };

  const onFocus = (event: ReactFocusEvent) => {
    const hash = hashOf(event.target);
    if (hash === null) return;
    const fromOutside = !(event.relatedTarget instanceof Node && canvasRef.current?.contains(event.relatedTarget));
    setInside(true);
    if (pointer.current) {
      // A click puts the focus on its row; the pointer traces what it is over.
      pointer.current = false;
      setCursor(hash);
      setTraced(null);
      return;
    }
    if (fromOutside && !moving.current && (event.target as Element).matches("[data-row-hash]")) {
      // Tabbed in: the row that had the focus last when it is in view, else the first row in view.
      const canvas = canvasRef.current!;
      const view = viewOf(scrollerOf(canvas));
      const top = canvas.getBoundingClientRect().top;
      const inView = (row: number) =>
        top + row * rowHeight >= view.top - 1 && top + (row + 1) * rowHeight <= view.bottom + 1;
      const wanted = cursorRow >= 0 && inView(cursorRow) ? cursorRow : Math.ceil((view.top - top) / rowHeight);
      const row = Math.max(0, Math.min(commits.length - 1, wanted));
      if (commits[row]!.hash !== hash && mounted(row)) {
        moveTo(commits[row]!.hash);
        return;
      }
    }
    setCursor(hash);
    setTraced(hash);
  };

  const onBlur = (event: ReactFocusEvent) => {
    if (event.relatedTarget instanceof Node && canvasRef.current?.contains(event.relatedTarget)) return;
    setInside(false);
    setTraced(null);
  };

  // A press focuses its row before the next task runs: what is focused after that did not come from the pointer.
  const onMouseDown = () => {
    pointer.current = true;
    setTimeout(() => (pointer.current = false), 0);
    setTraced(null);
  };

  return { tabStop, heldRow, traced, onKeyDown, onFocus, onBlur, onMouseDown };
}
