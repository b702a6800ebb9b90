// The guided tour on screen: the window dimmed but for the lit anchor, and beside it the step's card. The frame
// owns the step; this only shows it and raises next, back, skip and finish. Nothing behind the tour takes a
// click while it runs.
import { AnimatePresence, motion } from "motion/react";
import {
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from "react";
import { placeTour, TOUR_BACKDROP, TOUR_CARD_WIDTH, type TourPlacement } from "./placement";
import { TourConflictMock, TourExample } from "./TourExample";
import { CONFLICT_STEP_ID, tourSteps } from "./tourSteps";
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
  const placement = placeTour(rect, width, height);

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
  return (
    <div style={layerStyle} data-testid="tour-layer">
      {placement.spotlight ? (
        <motion.div
          data-testid="tour-spotlight"
          style={spotlightStyle}
          initial={false}
          animate={{ ...placement.spotlight }}
          transition={{ type: "spring", stiffness: 350, damping: 30 }}
        />
      ) : (
        <div data-testid="tour-dim" style={dimStyle} />
      )}
      <AnimatePresence mode="wait" initial={true}>
        <TourCard key={cardKey} placement={placement} limits={{ width, height }}>
          {step ? (
            <>
              <ProgressMarks current={stepIndex} />
              <div style={counterStyle}>
                step {stepIndex + 1} of {tourSteps.length}
              </div>
              <h2 style={titleStyle}>{step.title}</h2>
              <p style={bodyStyle}>{step.body}</p>
              {step.example && <TourExample lines={step.example} />}
              {step.id === CONFLICT_STEP_ID && <TourConflictMock />}
              <div style={footerStyle}>
                <button type="button" style={skipStyle} onClick={onSkip}>
                  skip tour
                </button>
                <div style={footerRightStyle}>
                  {stepIndex > 0 && (
                    <button type="button" style={backStyle} onClick={onBack}>
                      back
                    </button>
                  )}
                  <button type="button" style={nextStyle} onClick={onNext}>
                    {stepIndex === tourSteps.length - 1 ? "finish" : "next"}
                  </button>
                </div>
              </div>
            </>
          ) : (
            <div style={closingStyle}>
              <div style={seedlingStyle} aria-hidden="true">
                🌱
              </div>
              <h2 style={titleStyle}>you're all set</h2>
              <p style={bodyStyle}>
                everything you run gets explained live, and history-changing actions can always be undone. go build
                something.
              </p>
              <button type="button" style={{ ...nextStyle, marginTop: 16 }} onClick={onFinish}>
                let's go
              </button>
            </div>
          )}
        </TourCard>
      </AnimatePresence>
    </div>
  );
}

interface TourCardProps {
  placement: TourPlacement;
  limits: { width: number; height: number };
  children: ReactNode;
}

/**
 * One card at its computed place. The place is a box as high as the card may grow; a card above its anchor sits
 * at the bottom of that box, so its arrow meets the spotlight whatever its own height. The grip drags the card
 * up to one window size away; a new card starts at its place again.
 */
function TourCard({ placement, limits, children }: TourCardProps) {
  const { card, arrow } = placement;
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
    <div
      style={{
        ...placeStyle,
        top: card.top + offset.y,
        left: card.left + offset.x,
        height: card.maxHeight,
        justifyContent: arrow?.side === "bottom" ? "flex-end" : "flex-start",
      }}
    >
      <motion.div
        role="dialog"
        aria-label="guided tour"
        data-testid="tour-card"
        style={{ ...cardStyle, maxHeight: card.maxHeight }}
        initial={{ opacity: 0, scale: 0.96 }}
        animate={{ opacity: 1, scale: 1 }}
        exit={{ opacity: 0, scale: 0.96 }}
        transition={{ duration: 0.18, ease: "easeOut" }}
      >
        {arrow && (
          <span
            aria-hidden="true"
            data-testid="tour-arrow"
            style={
              arrow.side === "top" ? { ...arrowUpStyle, left: arrow.x - 8 } : { ...arrowDownStyle, left: arrow.x - 8 }
            }
          />
        )}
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
        <div style={scrollStyle}>{children}</div>
      </motion.div>
    </div>
  );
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

const placeStyle: CSSProperties = {
  position: "absolute",
  width: TOUR_CARD_WIDTH,
  display: "flex",
  flexDirection: "column",
  pointerEvents: "none",
};

const cardStyle: CSSProperties = {
  position: "relative",
  width: TOUR_CARD_WIDTH,
  boxSizing: "border-box",
  display: "flex",
  flexDirection: "column",
  borderRadius: 14,
  background: "var(--surface-1)",
  border: "1px solid var(--border)",
  boxShadow: "var(--shadow-lg)",
  color: "var(--text-primary)",
  pointerEvents: "auto",
};

const scrollStyle: CSSProperties = { padding: 20, overflowY: "auto", minHeight: 0 };

const arrowBase: CSSProperties = {
  position: "absolute",
  width: 0,
  height: 0,
  borderLeft: "8px solid transparent",
  borderRight: "8px solid transparent",
};

const arrowUpStyle: CSSProperties = { ...arrowBase, top: -7, borderBottom: "8px solid var(--surface-1)" };

const arrowDownStyle: CSSProperties = { ...arrowBase, bottom: -7, borderTop: "8px solid var(--surface-1)" };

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

const marksStyle: CSSProperties = { display: "flex", gap: 4, marginBottom: 12, paddingRight: 24 };

const markStyle: CSSProperties = { height: 6, borderRadius: 3, transition: "width 0.2s", flexShrink: 0 };

const counterStyle: CSSProperties = { fontSize: 11, fontWeight: 600, color: "var(--text-muted)", marginBottom: 4 };

const titleStyle: CSSProperties = { margin: "0 0 6px", fontSize: 16, fontWeight: 700 };

const bodyStyle: CSSProperties = { margin: 0, fontSize: 13, lineHeight: 1.55, color: "var(--text-secondary)" };

const footerStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  justifyContent: "space-between",
  marginTop: 18,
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
  padding: "7px 14px",
  fontSize: 12.5,
  cursor: "pointer",
};

const nextStyle: CSSProperties = {
  border: "none",
  background: "var(--lane-1)",
  color: "#fff",
  borderRadius: 8,
  padding: "7px 16px",
  fontSize: 12.5,
  fontWeight: 600,
  cursor: "pointer",
};

const closingStyle: CSSProperties = { textAlign: "center", padding: "6px 0" };

const seedlingStyle: CSSProperties = { fontSize: 34, marginBottom: 8 };
