import { act, render, screen } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CONFLICT_EXAMPLE_CAPTIONS,
  ConflictMarkerExample,
  ConflictSideBadge,
  REBASE_CONFLICT_EXAMPLE_CAPTIONS,
} from "./ConflictMarkerExample";

/** A stand-in for the reduced-motion media query, whose value a test can change. */
function installMatchMedia(initial: boolean) {
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  const query = {
    matches: initial,
    media: "(prefers-reduced-motion: reduce)",
    addEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) => listeners.add(listener),
    removeEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) => listeners.delete(listener),
    addListener: () => {},
    removeListener: () => {},
  };
  Object.defineProperty(window, "matchMedia", { configurable: true, writable: true, value: vi.fn(() => query) });
  return (matches: boolean) => {
    query.matches = matches;
    act(() => {
      for (const listener of [...listeners]) listener({ matches } as MediaQueryListEvent);
    });
  };
}

/** The example's lines as shown, badges included: the rows of the box above the caption. */
function shownLines() {
  const box = document.body.firstElementChild!.firstElementChild!.firstElementChild!;
  return Array.from(box.children).map((line) => line.textContent);
}

/** Every caption on show; one at a time once the fades are over. */
const captions = () =>
  [
    ...new Set([...Object.values(CONFLICT_EXAMPLE_CAPTIONS), ...Object.values(REBASE_CONFLICT_EXAMPLE_CAPTIONS)]),
  ].filter((text) => screen.queryByText(text) !== null);

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const RAW = [
  "<<<<<<< HEAD",
  '  const buttonLabel = "Sign up";local: your side',
  "=======",
  '  const buttonLabel = "Get started";remote: their side',
  ">>>>>>> feature/<b>x</b>",
];

describe("ConflictMarkerExample", () => {
  beforeAll(() => {
    MotionGlobalConfig.skipAnimations = true;
  });
  afterAll(() => {
    MotionGlobalConfig.skipAnimations = false;
  });
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    delete (window as { matchMedia?: unknown }).matchMedia;
  });

  it("cycles raw, local, remote, both and back to raw, 5 s each", async () => {
    installMatchMedia(false);
    render(<ConflictMarkerExample target="feature/<b>x</b>" />);
    expect(shownLines()).toStrictEqual(RAW);
    expect(document.querySelector("b")).toBeNull();
    expect(captions()).toStrictEqual([
      "this is what git leaves in the file. it won't build or run like this, you have to clean it up first.",
    ]);

    await advance(4999);
    expect(shownLines()).toStrictEqual(RAW);
    await advance(1);
    expect(shownLines()).toStrictEqual(['  const buttonLabel = "Sign up";local: your side']);
    expect(captions()).toStrictEqual([
      "keeping only the local version: delete the remote block, and all three marker lines.",
    ]);

    await advance(5000);
    expect(shownLines()).toStrictEqual(['  const buttonLabel = "Get started";remote: their side']);
    expect(captions()).toStrictEqual([
      "keeping only the remote version: delete the local block, and all three marker lines.",
    ]);

    await advance(5000);
    expect(shownLines()).toStrictEqual([
      '  const buttonLabel = "Sign up";local: your side',
      '  const buttonLabel = "Get started";remote: their side',
    ]);
    expect(captions()).toStrictEqual(["keeping both: just delete the three marker lines, keep both lines of code."]);

    await advance(5000);
    expect(shownLines()).toStrictEqual(RAW);
  });

  // A rebase replays the user's commit onto the target: HEAD is the target's side, the lower block the user's.
  it.each([
    [
      "merge",
      [
        '  const buttonLabel = "Sign up";local: your side',
        '  const buttonLabel = "Get started";remote: their side',
        ">>>>>>> main",
      ],
      CONFLICT_EXAMPLE_CAPTIONS.local,
    ],
    [
      "revert",
      [
        '  const buttonLabel = "Sign up";local: your side',
        '  const buttonLabel = "Get started";remote: their side',
        ">>>>>>> main",
      ],
      CONFLICT_EXAMPLE_CAPTIONS.local,
    ],
    [
      "rebase",
      [
        '  const buttonLabel = "Sign up";upstream: their side',
        '  const buttonLabel = "Get started";your commit: your side',
        ">>>>>>> 3c4d5e6 (your commit)",
      ],
      "keeping only the version you're replaying onto: delete your commit's block, and all three marker lines.",
    ],
  ] as const)("in a %s labels the blocks by whose they are", async (kind, [upper, lower, marker], upperCaption) => {
    installMatchMedia(false);
    render(<ConflictMarkerExample target="main" kind={kind} />);
    expect(shownLines()).toStrictEqual(["<<<<<<< HEAD", upper, "=======", lower, marker]);
    await advance(5000);
    expect(captions()).toStrictEqual([upperCaption]);
    await advance(5000);
    expect(captions()).toStrictEqual([
      kind === "rebase"
        ? "keeping only your commit's version: delete the upper block, and all three marker lines."
        : CONFLICT_EXAMPLE_CAPTIONS.remote,
    ]);
  });

  it("stands still on the raw view while reduced motion is preferred", async () => {
    installMatchMedia(true);
    render(<ConflictMarkerExample target="main" />);
    await advance(30_000);
    expect(shownLines()).toHaveLength(5);
    expect(captions()).toStrictEqual([CONFLICT_EXAMPLE_CAPTIONS.raw]);
  });

  it("stops where it is when reduced motion is switched on, and starts again from raw when it is off", async () => {
    const change = installMatchMedia(false);
    render(<ConflictMarkerExample target="main" />);
    await advance(10_000);
    expect(captions()).toStrictEqual([CONFLICT_EXAMPLE_CAPTIONS.remote]);
    change(true);
    await advance(20_000);
    expect(captions()).toStrictEqual([CONFLICT_EXAMPLE_CAPTIONS.remote]);
    // A new start counts from raw: its first move goes to local.
    change(false);
    await advance(5000);
    expect(captions()).toStrictEqual([CONFLICT_EXAMPLE_CAPTIONS.local]);
  });
});

describe("ConflictSideBadge", () => {
  it.each([
    ["local", "local: your side", "var(--lane-1)"],
    ["remote", "remote: their side", "var(--lane-3)"],
  ] as const)("labels the %s side in upper case", (side, text, colour) => {
    render(<ConflictSideBadge side={side} />);
    const badge = screen.getByText(text);
    expect(badge.style.textTransform).toBe("uppercase");
    expect(badge.style.color).toBe(colour);
  });
});
