// The guided tour on screen: the window dimmed but for the lit anchor, and beside it the step's card. The frame
// owns the step; this only shows it and raises next, back, skip and finish. Nothing behind the tour takes a
// click or the keyboard while it runs: the keyboard stays in the card, and goes back where it was after.
import { AnimatePresence, motion, useIsPresent } from "motion/react";
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from "react";
import { placeTour, TOUR_BACKDROP, TOUR_CARD_WIDTH, type Rect, type TourPlacement } from "./placement";
import { tourButton } from "./TourButton";
import { TourConflictMock, TourExample } from "./TourExample";
import { CONFLICT_STEP_ID, tourSteps } from "./tourSteps";
import { AUTOFOCUS_ATTRIBUTE, focusFirst, useFocusContainment } from "./useFocusContainment";
import { useTourAnchorRect } from "./useTourAnchorRect";

export interface TourPopoverProps {
  /** The step shown; the number of steps or more shows the closing card. */
  stepIndex: number;
  onNext: () => void;
  onBack: () => void;
  onSkip: () => void;
  onFinish: () => void;
}

/** Above every dialog and the welcome dialog. */
export const TOUR_LAYER = 300;

const autofocus = { [AUTOFOCUS_ATTRIBUTE]: "" };

function useWindowSize() {
  const [size, setSize] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));
  useEffect(() => {
    const update = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener("resize", update);
    return () => window.removeEventListener("resize", update);
  }, []);
  return size;
}

export function TourPopover({ stepIndex, onNext, onBack, onSkip, onFinish }: TourPopoverProps) {
  const step = stepIndex < tourSteps.length ? tourSteps[stepIndex] : undefined;
  const anchorId = step && step.id !== CONFLICT_STEP_ID ? step.id : null;
  const rect = useTourAnchorRect(anchorId);
  const { width, height } = useWindowSize();
  const { spotlight } = placeTour(rect, width, height);
  const layer = useRef<HTMLDivElement>(null);
  useFocusContainment(layer, tourButton);

  const skip = useRef(onSkip);
  skip.current = onSkip;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") skip.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const cardKey = step ? step.id : "done";
  const last = stepIndex === tourSteps.length - 1;
  return (
    <div ref={layer} style={layerStyle} data-testid="tour-layer">
      {spotlight ? (
        <motion.div
          data-testid="tour-spotlight"
          style={spotlightStyle}
          initial={false}
          animate={{ ...spotlight }}
          transition={{ type: "spring", stiffness: 350, damping: 30 }}
        />
      ) : (
        <div data-testid="tour-dim" style={dimStyle} />
      )}
      <AnimatePresence mode="wait" initial={true}>
        {step ? (
          <TourCard
            key={cardKey}
            anchor={rect}
            limits={{ width, height }}
            footer={
              <>
                <button type="button" style={skipStyle} onClick={onSkip}>
                  skip tour
                </button>
                <div style={footerRightStyle}>
                  {stepIndex > 0 && (
                    <button type="button" style={backStyle} onClick={onBack}>
                      back
                    </button>
                  )}
                  <button type="button" style={nextStyle} onClick={onNext} {...autofocus}>
                    {last ? "finish" : "next"}
                  </button>
                </div>
              </>
            }
          >
            <>
              <div style={headStyle}>
                <ProgressMarks current={stepIndex} />
                <div style={counterStyle}>
                  step {stepIndex + 1} of {tourSteps.length}
                </div>
              </div>
              <h2 style={titleStyle}>{step.title}</h2>
              <p style={bodyStyle}>{step.body}</p>
              {step.example && <TourExample lines={step.example} />}
              {step.id === CONFLICT_STEP_ID && <TourConflictMock />}
            </>
          </TourCard>
        ) : (
          <TourCard key={cardKey} anchor={null} limits={{ width, height }}>
            <div style={closingStyle}>
              <div style={seedlingStyle} aria-hidden="true">
                🌱
              </div>
              <h2 style={titleStyle}>you're all set</h2>
              <p style={bodyStyle}>
                everything you run gets explained live, and history-changing actions can always be undone. go build
                something.
              </p>
              <button type="button" style={{ ...nextStyle, marginTop: 16 }} onClick={onFinish} {...autofocus}>
                let's go
              </button>
            </div>
          </TourCard>
        )}
      </AnimatePresence>
    </div>
  );
}

interface TourCardProps {
  anchor: Rect | null;
  limits: { width: number; height: number };
  /** The card's text, which scrolls when the card is cut short. */
  children: ReactNode;
  /** The buttons, below the text and always in sight. */
  footer?: ReactNode;
}

/**
 * One card at its computed place, which depends on how high its text is: that is measured before the card is
 * shown, whole, even while the card is cut short and scrolls. The grip drags the card up to one window size away; a
 * new card starts at its place again, with the keyboard on its main button.
 */
function TourCard({ anchor, limits, children, footer }: TourCardProps) {
  const present = useIsPresent();
  const cardRef = useRef<HTMLDivElement>(null);
  const textRef = useRef<HTMLDivElement>(null);
  const [needed, setNeeded] = useState<number | undefined>(undefined);
  const [overflowing, setOverflowing] = useState(false);
  const { card, arrow } = placeTour(anchor, limits.width, limits.height, needed);

  // Before the card is first shown, and again whenever the height it may take changes.
  useLayoutEffect(() => {
    const box = cardRef.current;
    const text = textRef.current;
    if (!box || !text) return;
    const whole = box.offsetHeight + text.scrollHeight - text.clientHeight;
    if (whole > 0) setNeeded(whole);
    setOverflowing(text.scrollHeight > text.clientHeight + 1);
  }, [card.maxHeight]);
  useEffect(() => {
    if (cardRef.current) focusFirst(cardRef.current);
  }, []);

  const [offset, setOffset] = useState({ x: 0, y: 0 });
  const drag = useRef<{ pointer: number; startX: number; startY: number; from: { x: number; y: number } } | null>(null);

  const onPointerDown = (event: ReactPointerEvent<HTMLElement>) => {
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { pointer: event.pointerId, startX: event.clientX, startY: event.clientY, from: offset };
  };
  const onPointerMove = (event: ReactPointerEvent<HTMLElement>) => {
    const current = drag.current;
    if (!current || current.pointer !== event.pointerId) return;
    const clampTo = (value: number, limit: number) => Math.min(Math.max(value, -limit), limit);
    setOffset({
      x: clampTo(current.from.x + event.clientX - current.startX, limits.width),
      y: clampTo(current.from.y + event.clientY - current.startY, limits.height),
    });
  };
  const onPointerUp = (event: ReactPointerEvent<HTMLElement>) => {
    if (drag.current?.pointer === event.pointerId) drag.current = null;
  };

  return (
    <motion.div
      ref={cardRef}
      role="dialog"
      aria-modal="true"
      aria-label="guided tour"
      data-testid="tour-card"
      // A card on its way out takes no more keys or clicks.
      inert={!present}
      style={{ ...cardStyle, top: card.top + offset.y, left: card.left + offset.x, maxHeight: card.maxHeight }}
      initial={{ opacity: 0, scale: 0.96 }}
      animate={{ opacity: 1, scale: 1 }}
      exit={{ opacity: 0, scale: 0.96 }}
      transition={{ duration: 0.18, ease: "easeOut" }}
    >
      {arrow && <span aria-hidden="true" data-testid="tour-arrow" style={arrowStyle(arrow)} />}
      <span
        title="drag to move"
        data-testid="tour-grip"
        style={gripStyle}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
      >
        {Array.from({ length: 6 }, (_, i) => (
          <span key={i} style={gripDotStyle} />
        ))}
      </span>
      <div
        ref={textRef}
        data-testid="tour-text"
        // Cut short, the text scrolls: then it takes the keyboard too, so the arrow keys can scroll it.
        tabIndex={overflowing ? 0 : undefined}
        style={footer ? textStyle : { ...textStyle, paddingBottom: CARD_PADDING }}
      >
        {children}
      </div>
      {footer && <div style={footerStyle}>{footer}</div>}
    </motion.div>
  );
}

function arrowStyle({ side, at }: NonNullable<TourPlacement["arrow"]>): CSSProperties {
  const across = side === "top" || side === "bottom";
  const solid = `${ARROW_DEPTH}px solid var(--surface-1)`;
  const clear = `${ARROW_DEPTH}px solid transparent`;
  return {
    position: "absolute",
    width: 0,
    height: 0,
    [side]: -(ARROW_DEPTH - 1),
    ...(across
      ? { left: at - ARROW_DEPTH, borderLeft: clear, borderRight: clear }
      : { top: at - ARROW_DEPTH, borderTop: clear, borderBottom: clear }),
    ...{
      top: { borderBottom: solid },
      bottom: { borderTop: solid },
      left: { borderRight: solid },
      right: { borderLeft: solid },
    }[side],
  };
}

function ProgressMarks({ current }: { current: number }) {
  return (
    <div style={marksStyle} aria-hidden="true">
      {tourSteps.map((step, index) => (
        <span
          key={step.id}
          data-testid="tour-mark"
          style={{
            ...markStyle,
            width: index === current ? 16 : 6,
            background: index === current ? "var(--lane-1)" : "var(--border-strong)",
          }}
        />
      ))}
    </div>
  );
}

const layerStyle: CSSProperties = { position: "fixed", inset: 0, zIndex: TOUR_LAYER };

const dimStyle: CSSProperties = { position: "absolute", inset: 0, background: TOUR_BACKDROP, pointerEvents: "none" };

const spotlightStyle: CSSProperties = {
  position: "absolute",
  borderRadius: 12,
  pointerEvents: "none",
  boxShadow: `0 0 0 9999px ${TOUR_BACKDROP}, 0 0 0 2px var(--lane-1), 0 0 26px color-mix(in srgb, var(--lane-1) 55%, transparent)`,
};

/** The card's inner space, less above and below the text than at its sides. */
const CARD_PADDING = 20;
const CARD_PADDING_Y = 16;
const ARROW_DEPTH = 8;

const cardStyle: CSSProperties = {
  position: "absolute",
  width: TOUR_CARD_WIDTH,
  boxSizing: "border-box",
  display: "flex",
  flexDirection: "column",
  borderRadius: 14,
  background: "var(--surface-1)",
  border: "1px solid var(--border)",
  boxShadow: "var(--shadow-lg)",
  color: "var(--text-primary)",
};

const textStyle: CSSProperties = {
  padding: `${CARD_PADDING_Y}px ${CARD_PADDING}px 0`,
  overflowY: "auto",
  minHeight: 0,
  flex: "0 1 auto",
};

const gripStyle: CSSProperties = {
  position: "absolute",
  top: 10,
  right: 10,
  display: "grid",
  gridTemplateColumns: "repeat(2, 3px)",
  gap: 3,
  padding: 4,
  cursor: "grab",
  touchAction: "none",
  zIndex: 1,
};

const gripDotStyle: CSSProperties = { width: 3, height: 3, borderRadius: "50%", background: "var(--text-muted)" };

// The marks and the count share the head row, clear of the grip.
const headStyle: CSSProperties = { display: "flex", alignItems: "center", gap: 10, marginBottom: 8, paddingRight: 24 };

const marksStyle: CSSProperties = { display: "flex", gap: 4 };

const markStyle: CSSProperties = { height: 6, borderRadius: 3, transition: "width 0.2s", flexShrink: 0 };

const counterStyle: CSSProperties = { fontSize: 11, fontWeight: 600, color: "var(--text-muted)" };

const titleStyle: CSSProperties = { margin: "0 0 4px", fontSize: 16, lineHeight: 1.3, fontWeight: 700 };

const bodyStyle: CSSProperties = { margin: 0, fontSize: 13, lineHeight: 1.5, color: "var(--text-secondary)" };

const footerStyle: CSSProperties = {
  flex: "none",
  display: "flex",
  alignItems: "center",
  justifyContent: "space-between",
  padding: `14px ${CARD_PADDING}px ${CARD_PADDING_Y}px`,
};

const footerRightStyle: CSSProperties = { display: "flex", gap: 8 };

const skipStyle: CSSProperties = {
  border: "none",
  background: "none",
  padding: 0,
  fontSize: 12,
  color: "var(--text-muted)",
  textDecoration: "underline",
  cursor: "pointer",
};

const backStyle: CSSProperties = {
  border: "1px solid var(--border)",
  background: "none",
  color: "var(--text-secondary)",
  borderRadius: 8,
  padding: "6px 14px",
  fontSize: 12.5,
  cursor: "pointer",
};

const nextStyle: CSSProperties = {
  border: "none",
  background: "var(--lane-1)",
  color: "#fff",
  borderRadius: 8,
  padding: "6px 16px",
  fontSize: 12.5,
  fontWeight: 600,
  cursor: "pointer",
};

const closingStyle: CSSProperties = { textAlign: "center", padding: "4px 0" };

const seedlingStyle: CSSProperties = { fontSize: 34, marginBottom: 8 };
