import { describe, expect, it } from "vitest";
import { placeTour, TOUR_CARD_MARGIN, TOUR_CARD_WIDTH, type Rect, type TourPlacement } from "./placement";
import { CONFLICT_STEP_ID, tourSteps } from "./tourSteps";

const W = 1200;
const H = 800;

function rect(top: number, left: number, width: number, height: number): Rect {
  return { top, left, width, height };
}

describe("placeTour", () => {
  it.each<[string, Rect | null, number, number, number | undefined, TourPlacement]>([
    [
      "no anchor: centred at 16 % of the height",
      null,
      W,
      H,
      undefined,
      { spotlight: null, card: { left: 410, top: 128, maxHeight: 520 }, arrow: null },
    ],
    [
      "no anchor in a short window: kept above the bottom margin as long as its height is not known",
      null,
      W,
      500,
      undefined,
      // M = 472; 0.16 x 500 = 80 is more than 500 - 14 - 472 = 14.
      { spotlight: null, card: { left: 410, top: 14, maxHeight: 472 }, arrow: null },
    ],
    [
      "no anchor in a short window: at 16 % once it is known to fit there",
      null,
      W,
      500,
      300,
      { spotlight: null, card: { left: 410, top: 80, maxHeight: 472 }, arrow: null },
    ],
    [
      "no anchor in a narrow window: the left margin holds",
      null,
      390,
      H,
      undefined,
      { spotlight: null, card: { left: 14, top: 128, maxHeight: 520 }, arrow: null },
    ],
    [
      "an anchor near the top: below it",
      rect(100, 500, 200, 40),
      W,
      H,
      undefined,
      // S = 92,492 216x56; below = 800 - 148 - 30 = 622 >= above = 62; top 164 within 14..266.
      {
        spotlight: rect(92, 492, 216, 56),
        card: { top: 164, left: 410, maxHeight: 520 },
        arrow: { side: "top", at: 190 },
      },
    ],
    [
      "an anchor near the bottom: above it, counting the card as its tallest",
      rect(700, 100, 100, 30),
      W,
      H,
      undefined,
      // S = 692,92 116x46; below = 32 < above = 662; top 692 - 16 - 520 = 156. C = 150: left 14, arrow at 136.
      {
        spotlight: rect(692, 92, 116, 46),
        card: { top: 156, left: 14, maxHeight: 520 },
        arrow: { side: "bottom", at: 136 },
      },
    ],
    [
      "an anchor near the bottom: a measured card sits the gap above the spotlight",
      rect(700, 100, 100, 30),
      W,
      H,
      300,
      {
        spotlight: rect(692, 92, 116, 46),
        card: { top: 376, left: 14, maxHeight: 520 },
        arrow: { side: "bottom", at: 136 },
      },
    ],
    [
      "equal room above and below: below",
      // S top 392, bottom 408: above = 362, below = 800 - 408 - 30 = 362.
      rect(400, 0, 0, 0),
      W,
      H,
      300,
      {
        spotlight: rect(392, -8, 16, 16),
        card: { top: 424, left: 14, maxHeight: 520 },
        arrow: { side: "top", at: 20 },
      },
    ],
    [
      "one pixel more room above: above",
      rect(401, 1000, 40, 0),
      W,
      H,
      300,
      // S = 393,992 56x16: above 363 > below 361; top = 393 - 316 = 77. C = 1020: left = min(830, 806); arrow 214.
      {
        spotlight: rect(393, 992, 56, 16),
        card: { top: 77, left: 806, maxHeight: 520 },
        arrow: { side: "bottom", at: 214 },
      },
    ],
    [
      "an anchor at the right edge: the arrow stops 20 px inside the card",
      rect(50, 1180, 20, 20),
      W,
      H,
      undefined,
      // C = 1190: left = 806; 1190 - 806 = 384, kept at 360.
      {
        spotlight: rect(42, 1172, 36, 36),
        card: { top: 94, left: 806, maxHeight: 520 },
        arrow: { side: "top", at: 360 },
      },
    ],
    [
      "a tall anchor at the right, no room below or above: beside it on the left",
      rect(100, 1000, 150, 600),
      W,
      H,
      520,
      // S = 92,992 166x616; below and above 62 each. Left room 962: left = 992 - 16 - 380 = 596; middle y 400.
      {
        spotlight: rect(92, 992, 166, 616),
        card: { top: 140, left: 596, maxHeight: 520 },
        arrow: { side: "right", at: 260 },
      },
    ],
    [
      "a window shorter than 548 px: at most the height less 28, beside an anchor it would cover below",
      rect(20, 500, 100, 20),
      W,
      400,
      undefined,
      // M = 372; S = 12,492 116x36: below, the card would be clamped to 14 over the anchor. Right room 562.
      {
        spotlight: rect(12, 492, 116, 36),
        card: { top: 14, left: 624, maxHeight: 372 },
        arrow: { side: "left", at: 20 },
      },
    ],
    [
      "a block under which the measured card fits whole",
      rect(105, 208, 696, 309),
      W,
      H,
      300,
      // S bottom 422: top 438, and 438 + 300 is inside the bottom margin.
      {
        spotlight: rect(97, 200, 712, 325),
        card: { top: 438, left: 366, maxHeight: 520 },
        arrow: { side: "top", at: 190 },
      },
    ],
    [
      "the same block with a card taller than the room under it: cut to that room, its text scrolling",
      rect(105, 208, 696, 309),
      W,
      H,
      400,
      // Below = 800 - 422 - 30 = 348; no side has 380 px.
      {
        spotlight: rect(97, 200, 712, 325),
        card: { top: 438, left: 366, maxHeight: 348 },
        arrow: { side: "top", at: 190 },
      },
    ],
    [
      "an anchor in the middle of the smallest window: cut to the room above",
      rect(330, 228, 356, 118),
      900,
      600,
      450,
      // S = 322,220 372x134: above 292 > below 114; neither side has 380 px; top = 322 - 16 - 292 = 14.
      {
        spotlight: rect(322, 220, 372, 134),
        card: { top: 14, left: 216, maxHeight: 292 },
        arrow: { side: "bottom", at: 190 },
      },
    ],
    [
      "a block across the window to its right edge: the card over its end, not over where its content starts",
      rect(105, 208, 978, 665),
      W,
      H,
      489,
      // No room beside or around it. The left-hand corner would cover less of it (186 px across, not 380), but
      // over its start; the top covers 398 px down, the foot 473.
      { spotlight: rect(97, 200, 994, 681), card: { top: 14, left: 806, maxHeight: 520 }, arrow: null },
    ],
    [
      "a block that leaves the window's left-hand corner clear: the card there",
      rect(105, 400, 780, 665),
      W,
      H,
      489,
      // 362 px left of the spotlight, too few for the card; the left-hand corner ends at 394, short of the block.
      { spotlight: rect(97, 392, 796, 681), card: { top: 14, left: 14, maxHeight: 520 }, arrow: null },
    ],
    [
      "an anchor larger than the window: lit anyway, the card in a corner inside the margins",
      rect(-50, -50, 1400, 1000),
      W,
      H,
      undefined,
      // S = -58,-58 1416x1016; every corner covers as much: the first one, top right.
      { spotlight: rect(-58, -58, 1416, 1016), card: { top: 14, left: 806, maxHeight: 520 }, arrow: null },
    ],
  ])("%s", (_label, anchor, width, height, cardHeight, expected) => {
    expect(placeTour(anchor, width, height, cardHeight)).toEqual(expected);
  });
});

// Every step's anchor as the window draws it at the default size, at the largest screen the tests use and at the
// window's smallest size (the part of it on screen: learning mode on, a short history, a clean working tree),
// and the height each step's card needs. The steps whose anchor is a whole tab's content are blocks: no card
// fits beside those, so a card may stand on them, as little as the window allows and off their left half.
const SIZES: Record<string, { width: number; height: number; anchors: Record<string, Rect> }> = {
  "1200 x 800": {
    width: 1200,
    height: 800,
    anchors: {
      graph: rect(105, 208, 696, 665),
      "tab-bar": rect(48, 208, 696, 57),
      "command-pull": rect(89, 16, 175, 46),
      "command-push": rect(143, 16, 175, 46),
      "command-stash": rect(197, 16, 175, 46),
      "undo-button": rect(10, 720, 159, 27),
      "commit-button": rect(251, 16, 175, 46),
      staging: rect(105, 208, 696, 309),
      "branches-tab": rect(105, 208, 696, 584),
      "merge-picker": rect(535, 228, 322, 134),
      "rebase-picker": rect(535, 562, 322, 134),
      "learning-mode": rect(14, 893, 136, 19),
      "branch-status": rect(15, 286, 150, 18),
    },
  },
  "1400 x 900": {
    width: 1400,
    height: 900,
    anchors: {
      graph: rect(105, 208, 896, 765),
      "tab-bar": rect(48, 208, 896, 57),
      "command-pull": rect(89, 16, 175, 46),
      "command-push": rect(143, 16, 175, 46),
      "command-stash": rect(197, 16, 175, 46),
      "undo-button": rect(10, 920, 159, 27),
      "commit-button": rect(251, 16, 175, 46),
      staging: rect(105, 208, 896, 309),
      "branches-tab": rect(105, 208, 896, 565),
      "merge-picker": rect(516, 228, 422, 134),
      "rebase-picker": rect(516, 662, 422, 134),
      "learning-mode": rect(14, 1093, 136, 19),
      "branch-status": rect(15, 286, 150, 18),
    },
  },
  "900 x 600": {
    width: 900,
    height: 600,
    anchors: {
      graph: rect(105, 208, 396, 465),
      "tab-bar": rect(48, 208, 396, 57),
      "command-pull": rect(89, 16, 175, 46),
      "command-push": rect(143, 16, 175, 46),
      "command-stash": rect(197, 16, 175, 46),
      "undo-button": rect(10, 522, 159, 27),
      "commit-button": rect(251, 16, 175, 46),
      staging: rect(105, 208, 396, 347),
      "branches-tab": rect(105, 208, 396, 465),
      // Stacked one over the other, each scrolled into view at the foot of the tab.
      "merge-picker": rect(452, 228, 356, 118),
      "rebase-picker": rect(436, 228, 356, 134),
      "learning-mode": rect(14, 695, 34, 19),
      "branch-status": rect(15, 286, 150, 18),
    },
  },
};
const CARD_HEIGHTS: Record<string, number> = {
  graph: 489,
  "tab-bar": 198,
  "command-pull": 324,
  "command-push": 324,
  "command-stash": 360,
  "undo-button": 355,
  "commit-button": 160,
  staging: 360,
  "branches-tab": 319,
  "merge-picker": 438,
  "rebase-picker": 450,
  [CONFLICT_STEP_ID]: 420,
  "learning-mode": 179,
  "branch-status": 160,
};
const BLOCKS = new Set(["graph", "staging", "branches-tab"]);

function covered(card: Rect, anchor: Rect) {
  const across = Math.min(card.left + card.width, anchor.left + anchor.width) - Math.max(card.left, anchor.left);
  const down = Math.min(card.top + card.height, anchor.top + anchor.height) - Math.max(card.top, anchor.top);
  return Math.max(0, across) * Math.max(0, down);
}

/** The least of the anchor a card of that height covers anywhere inside the window's margins. */
function leastCover(anchor: Rect, width: number, height: number, tall: number) {
  let least = Infinity;
  for (let top = TOUR_CARD_MARGIN; top <= height - TOUR_CARD_MARGIN - tall; top++) {
    for (let left = TOUR_CARD_MARGIN; left <= width - TOUR_CARD_MARGIN - TOUR_CARD_WIDTH; left++) {
      least = Math.min(least, covered(rect(top, left, TOUR_CARD_WIDTH, tall), anchor));
    }
  }
  return least;
}

const rows = Object.entries(SIZES).flatMap(([size, { width, height, anchors }]) =>
  tourSteps.map((step) => ({ size, width, height, id: step.id, anchor: anchors[step.id] ?? null })),
);

describe("placeTour in the window, step by step", () => {
  it("knows every step's anchor at every size, but the conflict step's", () => {
    for (const row of rows) expect(row.anchor === null, `${row.id} at ${row.size}`).toBe(row.id === CONFLICT_STEP_ID);
  });

  it.each(rows)(
    "$id at $size: inside the window, clear of what it points at",
    ({ size, width, height, id, anchor }) => {
      const needed = CARD_HEIGHTS[id]!;
      const { card, arrow, spotlight } = placeTour(anchor, width, height, needed);
      const shown = Math.min(needed, card.maxHeight);
      const box = rect(card.top, card.left, TOUR_CARD_WIDTH, shown);

      expect(box.left).toBeGreaterThanOrEqual(TOUR_CARD_MARGIN);
      expect(box.top).toBeGreaterThanOrEqual(TOUR_CARD_MARGIN);
      expect(box.left + box.width).toBeLessThanOrEqual(width - TOUR_CARD_MARGIN);
      expect(box.top + box.height).toBeLessThanOrEqual(height - TOUR_CARD_MARGIN);
      // At the default size and larger, every card shows all of its text: nothing to scroll to reach its buttons.
      if (size !== "900 x 600") expect(shown).toBe(needed);
      if (anchor === null || spotlight === null) return;

      if (BLOCKS.has(id)) {
        // As little as anywhere in the window, and never the half where the tab's content starts.
        expect(covered(box, anchor)).toBeLessThanOrEqual(leastCover(anchor, width, height, shown));
        expect(covered(box, { ...anchor, width: anchor.width / 2 })).toBe(0);
      } else expect(covered(box, anchor)).toBe(0);

      // An arrow stands on the edge facing the spotlight and points into it.
      if (arrow) {
        const tip =
          arrow.side === "top" || arrow.side === "bottom"
            ? { x: box.left + arrow.at, low: spotlight.left, high: spotlight.left + spotlight.width }
            : { x: box.top + arrow.at, low: spotlight.top, high: spotlight.top + spotlight.height };
        expect(tip.x).toBeGreaterThanOrEqual(tip.low);
        expect(tip.x).toBeLessThanOrEqual(tip.high);
        const facing = {
          top: box.top >= spotlight.top + spotlight.height,
          bottom: box.top + box.height <= spotlight.top,
          left: box.left >= spotlight.left + spotlight.width,
          right: box.left + box.width <= spotlight.left,
        }[arrow.side];
        expect(facing).toBe(true);
      }
    },
  );
});
