import { useSyncExternalStore } from "react";

/**
 * How long the endless animations keep going after the user's last input (pointer movement, a click, a key, the
 * wheel, the window taking the focus). Someone working in the window moves the pointer or types every second or
 * two; once it has been left alone this long the pointer is parked and the user reads or has gone, and a loop
 * has nothing new to show: every frame it asks for costs both of the view's processes a layout, a paint and a
 * copy of the window (see steppedLoop), which for the start screen came to more than half a core. Short, so that
 * a window left alone costs next to nothing almost at once; the next input sets the loops going again.
 */
export const LOOP_REST_AFTER_MS = 3000;

const REDUCED_MOTION_QUERY = "(prefers-reduced-motion: reduce)";
const INPUT_EVENTS = ["pointermove", "pointerdown", "keydown", "wheel"] as const;

/** Whether the window can be seen and is the one the user works in. */
function windowInUse(): boolean {
  return document.visibilityState !== "hidden" && document.hasFocus();
}

/**
 * One clock for every loop of the page: whether they may run now. The window must be shown and have the focus,
 * the user must not have asked for reduced motion, and some input must have come within LOOP_REST_AFTER_MS. It
 * listens, and keeps its one timer, only while some loop asks; its timer runs only while the loops do.
 */
const clock = {
  listeners: new Set<() => void>(),
  inUse: false,
  reduced: false,
  /** An input came within the spell. */
  awake: false,
  lastInput: 0,
  timer: null as ReturnType<typeof setTimeout> | null,
  query: null as MediaQueryList | null,
  moving: false,
};

function settle() {
  const running = clock.inUse && !clock.reduced && clock.awake;
  if (running && clock.timer === null) {
    clock.timer = setTimeout(checkSpell, clock.lastInput + LOOP_REST_AFTER_MS - performance.now());
  } else if (!running && clock.timer !== null) {
    clearTimeout(clock.timer);
    clock.timer = null;
  }
  if (running !== clock.moving) {
    clock.moving = running;
    for (const listener of [...clock.listeners]) listener();
  }
}

/** The spell's timer: the loops rest if no input came since it was set, or it waits out the rest of the spell. */
function checkSpell() {
  clock.timer = null;
  if (performance.now() - clock.lastInput >= LOOP_REST_AFTER_MS) clock.awake = false;
  settle();
}

function onInput() {
  // A pointer moving sends many of these a second: only the time is kept, the timer is set once a spell.
  clock.lastInput = performance.now();
  clock.awake = true;
  settle();
}

function onWindowChange() {
  const was = clock.inUse;
  clock.inUse = windowInUse();
  // Coming back to the window (shown again, or given the focus) is input as well.
  if (clock.inUse && !was) {
    onInput();
    return;
  }
  settle();
}

function onReducedChange(event: MediaQueryListEvent) {
  clock.reduced = event.matches;
  settle();
}

function subscribe(listener: () => void): () => void {
  if (clock.listeners.size === 0) start();
  clock.listeners.add(listener);
  return () => {
    clock.listeners.delete(listener);
    if (clock.listeners.size === 0) stop();
  };
}

function start() {
  for (const name of INPUT_EVENTS) window.addEventListener(name, onInput, { capture: true, passive: true });
  window.addEventListener("focus", onWindowChange);
  window.addEventListener("blur", onWindowChange);
  document.addEventListener("visibilitychange", onWindowChange);
  clock.query = typeof window.matchMedia === "function" ? window.matchMedia(REDUCED_MOTION_QUERY) : null;
  clock.query?.addEventListener("change", onReducedChange);
  clock.reduced = clock.query?.matches ?? false;
  clock.inUse = windowInUse();
  // The loops that have just appeared (a window opened, a screen changed) get a spell of their own.
  onInput();
}

function stop() {
  for (const name of INPUT_EVENTS) window.removeEventListener(name, onInput, { capture: true });
  window.removeEventListener("focus", onWindowChange);
  window.removeEventListener("blur", onWindowChange);
  document.removeEventListener("visibilitychange", onWindowChange);
  clock.query?.removeEventListener("change", onReducedChange);
  clock.query = null;
  if (clock.timer !== null) clearTimeout(clock.timer);
  clock.timer = null;
  clock.moving = false;
  clock.awake = false;
}

const snapshot = () => clock.moving;
const serverSnapshot = () => false;

/**
 * Whether the page's endless animations may run now: the window is shown and has the focus, the user has not
 * asked for reduced motion, and has given some input within LOOP_REST_AFTER_MS. A loop that nobody watches (the
 * window minimised, covered by another program the user works in, or left alone), or that the user asked to
 * stand still, costs the processor for nothing, so each one stops at a resting pose while this is false and
 * picks up again when it turns true.
 */
export function useLoopingMotion(): boolean {
  return useSyncExternalStore(subscribe, snapshot, serverSnapshot);
}
