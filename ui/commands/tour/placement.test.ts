import { describe, expect, it } from "vitest";
import { placeTour, type Rect, type TourPlacement } from "./placement";

const W = 1200;
const H = 800;

function rect(top: number, left: number, width: number, height: number): Rect {
  return { top, left, width, height };
}

describe("placeTour", () => {
  it.each<[string, Rect | null, number, number, TourPlacement]>([
    [
      "no anchor: centred at 16 % of the height",
      null,
      W,
      H,
      { spotlight: null, card: { left: 410, top: 128, maxHeight: 520 }, arrow: null },
    ],
    [
      "no anchor in a short window: kept above the bottom margin",
      null,
      W,
      500,
      // M = 472; 0.16 x 500 = 80 is more than 500 - 14 - 472 = 14.
      { spotlight: null, card: { left: 410, top: 14, maxHeight: 472 }, arrow: null },
    ],
    [
      "no anchor in a narrow window: the left margin holds",
      null,
      390,
      H,
      { spotlight: null, card: { left: 14, top: 128, maxHeight: 520 }, arrow: null },
    ],
    [
      "an anchor near the top: below it, clamped to the bottom margin",
      rect(100, 500, 200, 40),
      W,
      H,
      // S = 92,492 216x56; below = 800 - 148 - 30 = 622 >= above = 62; top 164 within 14..266.
      {
        spotlight: rect(92, 492, 216, 56),
        card: { top: 164, left: 410, maxHeight: 520 },
        arrow: { side: "top", x: 190 },
      },
    ],
    [
      "an anchor near the bottom: above it, using the full height",
      rect(700, 100, 100, 30),
      W,
      H,
      // S = 692,92 116x46; below = 800 - 738 - 30 = 32 < above = 662; top 692 - 16 - 520 = 156.
      // C = 150: left = max(14, -40) = 14; arrow at 136.
      {
        spotlight: rect(692, 92, 116, 46),
        card: { top: 156, left: 14, maxHeight: 520 },
        arrow: { side: "bottom", x: 136 },
      },
    ],
    [
      "equal room above and below: below",
      // S top 392, bottom 408: above = 362, below = 800 - 408 - 30 = 362.
      rect(400, 0, 0, 0),
      W,
      H,
      { spotlight: rect(392, -8, 16, 16), card: { top: 266, left: 14, maxHeight: 520 }, arrow: { side: "top", x: 20 } },
    ],
    [
      "one pixel more room above: above",
      rect(401, 1000, 40, 0),
      W,
      H,
      // S = 393,992 56x16: above 363 > below 361; top = 393 - 536 = -143, clamped to 14.
      // C = 1020: left = min(830, 806) = 806; arrow = min(max(20, 214), 360) = 214.
      {
        spotlight: rect(393, 992, 56, 16),
        card: { top: 14, left: 806, maxHeight: 520 },
        arrow: { side: "bottom", x: 214 },
      },
    ],
    [
      "an anchor at the right edge: the arrow stops 20 px inside the card",
      rect(50, 1180, 20, 20),
      W,
      H,
      // C = 1190: left = 806; 1190 - 806 = 384, kept at 360.
      {
        spotlight: rect(42, 1172, 36, 36),
        card: { top: 94, left: 806, maxHeight: 520 },
        arrow: { side: "top", x: 360 },
      },
    ],
    [
      "an anchor larger than the window: lit anyway, the card inside the margins",
      rect(-50, -50, 1400, 1000),
      W,
      H,
      // S = -58,-58 1416x1016; below = 800 - 958 - 30 = -188 < above = -88 -> above; top = -58-16-520 -> 14.
      // C = 650: left = 460; arrow 190.
      {
        spotlight: rect(-58, -58, 1416, 1016),
        card: { top: 14, left: 460, maxHeight: 520 },
        arrow: { side: "bottom", x: 190 },
      },
    ],
    [
      "a window shorter than 548 px: the card at most the height less 28",
      rect(20, 500, 100, 20),
      W,
      400,
      // M = 372; S = 12,492 116x36; below 400 - 48 - 30 = 322 >= above -34; top 64 clamped to 400-14-372 = 14.
      {
        spotlight: rect(12, 492, 116, 36),
        card: { top: 14, left: 360, maxHeight: 372 },
        arrow: { side: "top", x: 190 },
      },
    ],
  ])("%s", (_label, anchor, width, height, expected) => {
    expect(placeTour(anchor, width, height)).toEqual(expected);
  });
});
