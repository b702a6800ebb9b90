// Where the tour puts its spotlight, its card and the card's arrow, from the anchor's rectangle and the window's
// inner size. Pure arithmetic, so every case can be checked without a window.

export const TOUR_SPOTLIGHT_PADDING = 8;
export const TOUR_CARD_GAP = 16;
export const TOUR_CARD_MARGIN = 14;
export const TOUR_CARD_WIDTH = 380;
export const TOUR_CARD_MAX_HEIGHT = 520;
export const TOUR_REMEASURE_DELAY_MS = 80;
/** A card without an anchor stands at this share of the window's height. */
export const TOUR_NO_ANCHOR_TOP = 0.16;
/** The dimming of the tour and of the welcome dialog. */
export const TOUR_BACKDROP = "rgba(6, 8, 12, 0.66)";

/** The arrow's tip stays this far inside the card's left and right edges. */
const ARROW_MIN_X = 20;
const ARROW_MAX_X = 360;

export interface Rect {
  top: number;
  left: number;
  width: number;
  height: number;
}

export interface TourPlacement {
  /** The lit area, or none when the whole window is dimmed. */
  spotlight: Rect | null;
  card: { top: number; left: number; maxHeight: number };
  /** The arrow on the card's edge facing the spotlight, its tip's x from the card's left edge. */
  arrow: { side: "top" | "bottom"; x: number } | null;
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

export function placeTour(anchor: Rect | null, width: number, height: number): TourPlacement {
  const maxHeight = Math.min(TOUR_CARD_MAX_HEIGHT, height - 2 * TOUR_CARD_MARGIN);
  if (anchor === null) {
    return {
      spotlight: null,
      card: {
        left: Math.max(TOUR_CARD_MARGIN, (width - TOUR_CARD_WIDTH) / 2),
        top: Math.max(TOUR_CARD_MARGIN, Math.min(TOUR_NO_ANCHOR_TOP * height, height - TOUR_CARD_MARGIN - maxHeight)),
        maxHeight,
      },
      arrow: null,
    };
  }
  const pad = TOUR_SPOTLIGHT_PADDING;
  const spotlight: Rect = {
    top: anchor.top - pad,
    left: anchor.left - pad,
    width: anchor.width + 2 * pad,
    height: anchor.height + 2 * pad,
  };
  const spotBottom = spotlight.top + spotlight.height;
  const roomBelow = height - spotBottom - TOUR_CARD_GAP - TOUR_CARD_MARGIN;
  const roomAbove = spotlight.top - TOUR_CARD_GAP - TOUR_CARD_MARGIN;
  const below = roomBelow >= roomAbove;
  const wantedTop = below ? spotBottom + TOUR_CARD_GAP : spotlight.top - TOUR_CARD_GAP - maxHeight;
  // Clamp to the top margin last, so a window too short for the card still keeps it on screen.
  const top = Math.max(TOUR_CARD_MARGIN, Math.min(wantedTop, height - TOUR_CARD_MARGIN - maxHeight));
  const centre = spotlight.left + spotlight.width / 2;
  const left = Math.min(
    Math.max(TOUR_CARD_MARGIN, centre - TOUR_CARD_WIDTH / 2),
    width - TOUR_CARD_WIDTH - TOUR_CARD_MARGIN,
  );
  return {
    spotlight,
    card: { top, left, maxHeight },
    arrow: { side: below ? "top" : "bottom", x: clamp(centre - left, ARROW_MIN_X, ARROW_MAX_X) },
  };
}
