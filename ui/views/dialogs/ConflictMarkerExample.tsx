// A small conflicted file as git leaves it, cycling through what each way of resolving it would leave behind:
// the raw markers, only the local side, only the remote side, and both. It stands still while the user prefers
// reduced motion.
//
// Which block is whose depends on the operation. In a merge or a revert the upper block (HEAD) is the user's own
// branch. A rebase replays the user's commits onto the target, so there HEAD is the target with the commits
// replayed so far, and the lower block is the user's commit being replayed: the badges and captions say so.
import { AnimatePresence, motion } from "motion/react";
import { useEffect, useState, type CSSProperties } from "react";
import { useReducedMotion } from "../shared/useReducedMotion";

export type ConflictExampleView = "raw" | "local" | "remote" | "both";

export const CONFLICT_EXAMPLE_VIEWS: readonly ConflictExampleView[] = ["raw", "local", "remote", "both"];

/** How long each view stays before the next one. */
export const CONFLICT_EXAMPLE_STEP_MS: Readonly<Record<ConflictExampleView, number>> = {
  raw: 5000,
  local: 5000,
  remote: 5000,
  both: 5000,
};

export const CONFLICT_EXAMPLE_CAPTIONS: Readonly<Record<ConflictExampleView, string>> = {
  raw: "this is what git leaves in the file. it won't build or run like this, you have to clean it up first.",
  local: "keeping only the local version: delete the remote block, and all three marker lines.",
  remote: "keeping only the remote version: delete the local block, and all three marker lines.",
  both: "keeping both: just delete the three marker lines, keep both lines of code.",
};

/** The captions of a rebase, where the upper block is the target's and the lower one the user's commit. */
export const REBASE_CONFLICT_EXAMPLE_CAPTIONS: Readonly<Record<ConflictExampleView, string>> = {
  ...CONFLICT_EXAMPLE_CAPTIONS,
  local: "keeping only the version you're replaying onto: delete your commit's block, and all three marker lines.",
  remote: "keeping only your commit's version: delete the upper block, and all three marker lines.",
};

/** The operation whose conflict the example shows: only a rebase puts the user's side in the lower block. */
export type ConflictExampleKind = "merge" | "rebase" | "revert";

type Side = "local" | "remote";

interface ExampleLine {
  id: number;
  kind: "marker" | "content";
  side: Side | null;
  color: string;
  text: string;
}

function exampleLines(target: string, kind: ConflictExampleKind): ExampleLine[] {
  return [
    // Each marker takes the colour of its block's badge: the user's side is lane 1.
    {
      id: 1,
      kind: "marker",
      side: "local",
      color: kind === "rebase" ? "var(--lane-3)" : "var(--lane-1)",
      text: "<<<<<<< HEAD",
    },
    { id: 2, kind: "content", side: "local", color: "var(--text-primary)", text: '  const buttonLabel = "Sign up";' },
    { id: 3, kind: "marker", side: null, color: "var(--lane-4)", text: "=======" },
    {
      id: 4,
      kind: "content",
      side: "remote",
      color: "var(--text-primary)",
      text: '  const buttonLabel = "Get started";',
    },
    {
      id: 5,
      kind: "marker",
      side: "remote",
      color: kind === "rebase" ? "var(--lane-1)" : "var(--lane-3)",
      // A rebase names the commit being replayed there, not the target.
      text: kind === "rebase" ? ">>>>>>> 3c4d5e6 (your commit)" : `>>>>>>> ${target}`,
    },
  ];
}

function shownIn(line: ExampleLine, view: ConflictExampleView): boolean {
  switch (view) {
    case "raw":
      return true;
    case "local":
    case "remote":
      return line.kind === "content" && line.side === view;
    case "both":
      return line.kind === "content";
  }
}

const lineTransition = { type: "spring", stiffness: 500, damping: 34 } as const;

export function ConflictMarkerExample({ target, kind = "merge" }: { target: string; kind?: ConflictExampleKind }) {
  const reducedMotion = useReducedMotion();
  const [view, setView] = useState<ConflictExampleView>("raw");

  useEffect(() => {
    if (reducedMotion) return;
    // Every start of the cycle counts from the raw view, whatever view is showing.
    let index = 0;
    let timer: ReturnType<typeof setTimeout>;
    const next = () => {
      const current = CONFLICT_EXAMPLE_VIEWS[index] ?? "raw";
      timer = setTimeout(() => {
        index = (index + 1) % CONFLICT_EXAMPLE_VIEWS.length;
        setView(CONFLICT_EXAMPLE_VIEWS[index] ?? "raw");
        next();
      }, CONFLICT_EXAMPLE_STEP_MS[current]);
    };
    next();
    return () => clearTimeout(timer);
  }, [reducedMotion]);

  const lines = exampleLines(target, kind).filter((line) => shownIn(line, view));
  const captions = kind === "rebase" ? REBASE_CONFLICT_EXAMPLE_CAPTIONS : CONFLICT_EXAMPLE_CAPTIONS;

  return (
    <div style={{ marginTop: 6 }}>
      <div style={boxStyle}>
        <AnimatePresence initial={false}>
          {lines.map((line) => (
            <motion.div
              key={line.id}
              layout
              style={lineStyle}
              initial={{ opacity: 0, height: 0 }}
              animate={{ opacity: 1, height: "auto" }}
              exit={{ opacity: 0, height: 0 }}
              transition={lineTransition}
            >
              <span style={{ ...lineTextStyle, color: line.color }}>{line.text}</span>
              {line.kind === "content" && line.side !== null && (
                <ConflictSideBadge side={line.side} rebase={kind === "rebase"} />
              )}
            </motion.div>
          ))}
        </AnimatePresence>
      </div>
      <div style={captionBoxStyle}>
        <AnimatePresence mode="wait">
          <motion.div
            key={view}
            style={captionStyle}
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            exit={{ opacity: 0 }}
            transition={{ duration: 0.2 }}
          >
            {captions[view]}
          </motion.div>
        </AnimatePresence>
      </div>
    </div>
  );
}

const SIDE_BADGES: Record<Side, { text: string; color: string }> = {
  local: { text: "local: your side", color: "var(--lane-1)" },
  remote: { text: "remote: their side", color: "var(--lane-3)" },
};

// In a rebase the upper block is what the commits are replayed onto and the lower one the user's own commit.
const REBASE_SIDE_BADGES: Record<Side, { text: string; color: string }> = {
  local: { text: "upstream: their side", color: "var(--lane-3)" },
  remote: { text: "your commit: your side", color: "var(--lane-1)" },
};

/** Which side of the conflict a line came from (the upper block is `local`, the lower one `remote`). */
export function ConflictSideBadge({ side, rebase = false }: { side: Side; rebase?: boolean }) {
  const { text, color } = (rebase ? REBASE_SIDE_BADGES : SIDE_BADGES)[side];
  return (
    <span
      style={{
        ...badgeStyle,
        color,
        background: `color-mix(in srgb, ${color} 16%, transparent)`,
        border: `1px solid color-mix(in srgb, ${color} 40%, transparent)`,
      }}
    >
      {text}
    </span>
  );
}

const boxStyle: CSSProperties = {
  borderRadius: 6,
  border: "1px solid var(--border)",
  background: "var(--surface-2)",
  padding: "8px 10px",
  fontFamily: "ui-monospace, monospace",
  fontSize: 11.5,
  lineHeight: 1.7,
  overflow: "hidden",
};

const lineStyle: CSSProperties = { display: "flex", alignItems: "center", gap: 8, overflow: "hidden" };

const lineTextStyle: CSSProperties = { whiteSpace: "pre", minWidth: 0, overflow: "hidden", textOverflow: "ellipsis" };

const captionBoxStyle: CSSProperties = { marginTop: 8 };

const captionStyle: CSSProperties = { fontSize: 11.5, lineHeight: 1.5, color: "var(--text-muted)" };

const badgeStyle: CSSProperties = {
  marginLeft: "auto",
  textTransform: "uppercase",
  fontFamily: "system-ui, -apple-system, Segoe UI, sans-serif",
  fontSize: 9.5,
  fontWeight: 700,
  letterSpacing: 0.4,
  padding: "1px 6px",
  borderRadius: 999,
  flexShrink: 0,
  lineHeight: 1.4,
};
