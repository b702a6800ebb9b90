// Where the tour puts its spotlight, its card and the card's arrow, from the anchor's rectangle, the window's
// inner size and the card's own height. Pure arithmetic, so every case can be checked without a window.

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
/**
 * The least height a card is cut down to so that it stays clear of its anchor (its text then scrolls, its
 * buttons stay in sight). With less room than this it stands in a corner of the window, over the anchor.
 */
export const TOUR_CARD_MIN_HEIGHT = 220;

/** The arrow's tip stays this far inside the card's edges. */
const ARROW_INSET = 20;
/** How far the arrow reaches out of the card: it is drawn only where the card leaves it that much room. */
const ARROW_DEPTH = 8;

export interface Rect {
  top: number;
  left: number;
  width: number;
  height: number;
}

/** The card's edge that carries the arrow: "top" for a card below the spotlight, "left" for one to its right. */
export type ArrowSide = "top" | "bottom" | "left" | "right";

export interface TourPlacement {
  /** The lit area, or none when the whole window is dimmed. */
  spotlight: Rect | null;
  /** The card's corner, and the most it may be high here: content past that scrolls inside it. */
  card: { top: number; left: number; maxHeight: number };
  /**
   * The arrow on the card's edge facing the spotlight; `at` is its tip's distance from the card's left edge
   * (top and bottom) or from its top edge (left and right). None when the card has no room for it.
   */
  arrow: { side: ArrowSide; at: number } | null;
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

const bottomOf = (r: Rect) => r.top + r.height;
const rightOf = (r: Rect) => r.left + r.width;

/** How far two spans [a, a + aSize) and [b, b + bSize) run over each other. */
function spanOverlap(a: number, aSize: number, b: number, bSize: number) {
  return Math.max(0, Math.min(a + aSize, b + bSize) - Math.max(a, b));
}

/**
 * Places the tour for an anchor (none: the card stands alone) in a window of width x height. `cardHeight` is
 * the height the card's content needs, when it has been measured; until then the card counts as its tallest.
 *
 * The card goes below or above the spotlight, whichever has more room, when it fits there whole; else beside
 * it, left or right; else on the side with more room cut down to that room, when that leaves it at least the
 * least height. An anchor that leaves no such room (a block filling most of the window) gets the card in a
 * corner of the window, over the block's end. The card always stays inside the window's margins.
 */
export function placeTour(anchor: Rect | null, width: number, height: number, cardHeight?: number): TourPlacement {
  const margin = TOUR_CARD_MARGIN;
  const gap = TOUR_CARD_GAP;
  const cardWidth = TOUR_CARD_WIDTH;
  const maxHeight = Math.min(TOUR_CARD_MAX_HEIGHT, height - 2 * margin);
  const tall = cardHeight === undefined || cardHeight <= 0 ? maxHeight : Math.min(cardHeight, maxHeight);
  // Clamp to the top and left margins last, so a window too small for the card still keeps its corner on screen.
  const topWithin = (top: number, high: number) => Math.max(margin, Math.min(top, height - margin - high));
  const leftWithin = (left: number) => Math.max(margin, Math.min(left, width - cardWidth - margin));

  if (anchor === null) {
    return {
      spotlight: null,
      card: {
        left: Math.max(margin, (width - cardWidth) / 2),
        top: topWithin(TOUR_NO_ANCHOR_TOP * height, tall),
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
  const centreX = spotlight.left + spotlight.width / 2;
  const centreY = spotlight.top + spotlight.height / 2;
  const covers = (top: number, left: number, high: number) =>
    spanOverlap(left, cardWidth, anchor.left, anchor.width) * spanOverlap(top, high, anchor.top, anchor.height);

  // Below or above, as the card's arrow points up or down at the spotlight's centre.
  const roomBelow = height - bottomOf(spotlight) - gap - margin;
  const roomAbove = spotlight.top - gap - margin;
  const below = roomBelow >= roomAbove;
  const vertical = (high: number): TourPlacement => {
    const top = topWithin(below ? bottomOf(spotlight) + gap : spotlight.top - gap - high, high);
    const left = leftWithin(centreX - cardWidth / 2);
    const room = below ? top - bottomOf(spotlight) : spotlight.top - (top + high);
    return {
      spotlight,
      card: { top, left, maxHeight: high },
      arrow: room >= ARROW_DEPTH ? { side: below ? "top" : "bottom", at: arrowAt(centreX - left, cardWidth) } : null,
    };
  };
  const whole = vertical(tall);
  if (covers(whole.card.top, whole.card.left, tall) === 0) return { ...whole, card: { ...whole.card, maxHeight } };

  // Beside, as the arrow points sideways at the spotlight's middle.
  const roomRight = width - rightOf(spotlight) - gap - margin;
  const roomLeft = spotlight.left - gap - margin;
  const right = roomRight >= roomLeft;
  if (Math.max(roomRight, roomLeft) >= cardWidth) {
    const left = right ? rightOf(spotlight) + gap : spotlight.left - gap - cardWidth;
    const top = topWithin(centreY - tall / 2, tall);
    return {
      spotlight,
      card: { top, left, maxHeight },
      arrow: { side: right ? "left" : "right", at: arrowAt(centreY - top, tall) },
    };
  }

  const room = Math.max(roomBelow, roomAbove);
  if (room >= TOUR_CARD_MIN_HEIGHT) return vertical(room);

  // Nowhere clear of it (a tab's content filling the window): on the right-hand side, over the anchor's end
  // rather than where its content starts, unless the left-hand side covers none of it; at the top or the foot,
  // whichever covers less. No arrow: the card stands on what it points at.
  const atLeft = leftWithin(margin);
  const left = spanOverlap(atLeft, cardWidth, anchor.left, anchor.width) === 0 ? atLeft : leftWithin(width);
  const atTop = topWithin(margin, tall);
  const atFoot = topWithin(height, tall);
  const down = (top: number) => spanOverlap(top, tall, anchor.top, anchor.height);
  const top = down(atFoot) < down(atTop) ? atFoot : atTop;
  return { spotlight, card: { top, left, maxHeight }, arrow: null };
}

function arrowAt(offset: number, size: number) {
  return clamp(offset, ARROW_INSET, size - ARROW_INSET);
}
