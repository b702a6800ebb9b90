import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useReducedMotion } from "./useReducedMotion";

function Probe() {
  return <span>{useReducedMotion() ? "reduced" : "full"}</span>;
}

/** A stand-in for the media query list, whose value a test can change. */
function installMatchMedia(initial: boolean) {
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  const query = {
    matches: initial,
    media: "(prefers-reduced-motion: reduce)",
    addEventListener: vi.fn((_type: string, listener: (event: MediaQueryListEvent) => void) => {
      listeners.add(listener);
    }),
    removeEventListener: vi.fn((_type: string, listener: (event: MediaQueryListEvent) => void) => {
      listeners.delete(listener);
    }),
  };
  const matchMedia = vi.fn(() => query);
  Object.defineProperty(window, "matchMedia", { configurable: true, writable: true, value: matchMedia });
  const change = (matches: boolean) => {
    query.matches = matches;
    for (const listener of [...listeners]) listener({ matches } as MediaQueryListEvent);
  };
  return { matchMedia, listeners, change };
}

afterEach(() => {
  delete (window as { matchMedia?: unknown }).matchMedia;
});

describe("useReducedMotion", () => {
  it("reads the preference once mounted and follows its changes", () => {
    const media = installMatchMedia(true);
    render(<Probe />);
    expect(media.matchMedia).toHaveBeenCalledWith("(prefers-reduced-motion: reduce)");
    expect(screen.getByText("reduced")).toBeInTheDocument();

    act(() => media.change(false));
    expect(screen.getByText("full")).toBeInTheDocument();
    act(() => media.change(true));
    expect(screen.getByText("reduced")).toBeInTheDocument();
  });

  it("stops listening when unmounted", () => {
    const media = installMatchMedia(false);
    const { unmount } = render(<Probe />);
    expect(media.listeners.size).toBe(1);
    unmount();
    expect(media.listeners.size).toBe(0);
  });

  it("counts a page without matchMedia as no preference", () => {
    render(<Probe />);
    expect(screen.getByText("full")).toBeInTheDocument();
  });
});
