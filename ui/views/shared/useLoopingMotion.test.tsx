import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LOOP_REST_AFTER_MS, useLoopingMotion } from "./useLoopingMotion";

function Probe({ name = "loop" }: { name?: string }) {
  return <span data-testid={name}>{useLoopingMotion() ? "moving" : "resting"}</span>;
}

let focused = true;
let visibility: DocumentVisibilityState = "visible";
let reduced = false;
const reducedListeners = new Set<(event: MediaQueryListEvent) => void>();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
  focused = true;
  visibility = "visible";
  reduced = false;
  vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
  Object.defineProperty(window, "matchMedia", {
    configurable: true,
    writable: true,
    value: () => ({
      get matches() {
        return reduced;
      },
      addEventListener: (_: string, listener: (event: MediaQueryListEvent) => void) => reducedListeners.add(listener),
      removeEventListener: (_: string, listener: (event: MediaQueryListEvent) => void) =>
        reducedListeners.delete(listener),
    }),
  });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete (document as { visibilityState?: unknown }).visibilityState;
  delete (window as { matchMedia?: unknown }).matchMedia;
  reducedListeners.clear();
});

const state = (name = "loop") => screen.getByTestId(name).textContent;
const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

describe("useLoopingMotion", () => {
  const inputs: Array<[string, () => void]> = [
    ["a pointer move", () => fireEvent.pointerMove(document.body)],
    ["a press", () => fireEvent.pointerDown(document.body)],
    ["a key", () => fireEvent.keyDown(document.body, { key: "a" })],
    ["the wheel", () => fireEvent.wheel(document.body)],
    [
      "the window taking the focus again",
      () => {
        focused = false;
        fireEvent.blur(window);
        focused = true;
        fireEvent.focus(window);
      },
    ],
  ];

  it.each(inputs)("runs for a spell after it appears, rests without input, and runs again after %s", (_, input) => {
    render(<Probe />);
    expect(state()).toBe("moving");
    wait(LOOP_REST_AFTER_MS - 1);
    expect(state()).toBe("moving");
    wait(1);
    expect(state()).toBe("resting");
    // Resting, nothing is left waiting: an idle window wakes for nothing.
    expect(vi.getTimerCount()).toBe(0);
    act(input);
    expect(state()).toBe("moving");
    // The spell counts from the last input, not from the first.
    wait(LOOP_REST_AFTER_MS - 500);
    act(input);
    wait(LOOP_REST_AFTER_MS - 1);
    expect(state()).toBe("moving");
    wait(1);
    expect(state()).toBe("resting");
  });

  it("keeps to one timer however many inputs come, shared by every loop", () => {
    render(
      <>
        <Probe name="a" />
        <Probe name="b" />
      </>,
    );
    for (let i = 0; i < 50; i++) {
      fireEvent.pointerMove(document.body);
      wait(50);
    }
    expect(vi.getTimerCount()).toBe(1);
    expect([state("a"), state("b")]).toEqual(["moving", "moving"]);
    wait(LOOP_REST_AFTER_MS);
    expect([state("a"), state("b")]).toEqual(["resting", "resting"]);
  });

  it("rests while the window is in the background, hidden or motion is unwelcome, whatever the input", () => {
    render(<Probe />);
    const stillAfterInput = () => {
      act(() => void fireEvent.pointerMove(document.body));
      expect(state()).toBe("resting");
      expect(vi.getTimerCount()).toBe(0);
    };

    focused = false;
    act(() => void fireEvent.blur(window));
    stillAfterInput();
    focused = true;
    act(() => void fireEvent.focus(window));
    expect(state()).toBe("moving");

    visibility = "hidden";
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    stillAfterInput();
    visibility = "visible";
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(state()).toBe("moving");

    reduced = true;
    act(() => reducedListeners.forEach((listener) => listener({ matches: true } as MediaQueryListEvent)));
    stillAfterInput();
    reduced = false;
    act(() => reducedListeners.forEach((listener) => listener({ matches: false } as MediaQueryListEvent)));
    act(() => void fireEvent.keyDown(document.body, { key: "a" }));
    expect(state()).toBe("moving");
  });

  it("starts at rest when motion is unwelcome, and leaves no listener once the last loop has gone", () => {
    reduced = true;
    const add = vi.spyOn(window, "addEventListener");
    const remove = vi.spyOn(window, "removeEventListener");
    const { unmount } = render(<Probe />);
    wait(10);
    expect(state()).toBe("resting");
    expect(vi.getTimerCount()).toBe(0);
    unmount();
    const added = add.mock.calls.map(([name]) => name).sort();
    expect(added.length).toBeGreaterThan(0);
    expect(remove.mock.calls.map(([name]) => name).sort()).toEqual(added);
    expect(reducedListeners.size).toBe(0);
  });
});
