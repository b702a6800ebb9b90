// One changed file, hunk by hunk: every added and removed line has a checkbox (all checked at first), and the
// checked lines of one hunk are staged, discarded or unstaged together. A file git cannot split (a binary file)
// gets whole-file buttons instead; a file whose changes are all staged offers only unstaging.
//
// What is applied is always what is on screen: each line call carries the text of the hunk its lines were picked
// from, and the native side applies nothing when the file's hunk is another by then. The file is read again
// whenever the repository is seen to change, when the window comes back to the front, and after a refusal, so a
// file changed outside shows as it is now; unchanged hunks keep their selection. `useHunkStaging` holds all of
// that; the view draws what it gives and hands it the user's presses.
//
// Files can hold tens of thousands of changed lines, so opening and toggling must stay cheap: the lines are
// read once per answer without a string or an object per line (a row's line is made when it is drawn), the
// selection lives in one piece of state, each card's line list mounts only the rows
// near the window (every row has the same height, so the rest is reserved space), each row is a memoised
// component of plain props, and one delegated handler on the list serves every checkbox and bar button.
import { AnimatePresence, motion } from "motion/react";
import {
  createContext,
  memo,
  useContext,
  useRef,
  useState,
  type CSSProperties,
  type FocusEvent,
  type FormEvent,
  type MouseEvent,
} from "react";
import type { FileHunks, WholeFileReason } from "../../commands/records";
import { ConfirmModal } from "../dialogs/ConfirmModal";
import { rowsToMount, useViewportSignal, useWindowedRows, type ViewportSignal } from "../shared/useWindowedRows";
import type { DiffLineKind, HunkLines } from "./diffLines";
import { useHunkStaging, type HunkStagingOptions, type LineAction } from "./useHunkStaging";

/** The view's properties are its hook's options. */
export type HunkStagingViewProps = HunkStagingOptions;

const lineCount = (k: number, m: number) => `${k}/${m} line${m === 1 ? "" : "s"}`;

export function HunkStagingView(props: HunkStagingViewProps) {
  const { filePath, onBack } = props;
  const view = useHunkStaging(props);
  const { fileHunks, hunks: parsed, selections, runningHunk, runningFile, error, pendingDiscard } = view;

  const [reachSignal, observeCards] = useViewportSignal();

  // The one handler of every line checkbox in every card.
  const onListChange = (event: FormEvent<HTMLDivElement>) => {
    const target = event.target as HTMLElement;
    const line = target.dataset.line;
    const card = target.closest<HTMLElement>("[data-hunk]");
    if (line === undefined || !card?.dataset.hunk) return;
    view.toggleLine(Number(card.dataset.hunk), Number(line));
  };

  // The one handler of every card's bar: the select link and the line buttons.
  const onListClick = (event: MouseEvent<HTMLDivElement>) => {
    const button = (event.target as HTMLElement).closest<HTMLButtonElement>("button[data-action]");
    const card = button?.closest<HTMLElement>("[data-hunk]");
    if (!button || button.disabled || !card?.dataset.hunk) return;
    const index = Number(card.dataset.hunk);
    switch (button.dataset.action) {
      case "select":
        view.toggleAll(index);
        return;
      case "stage":
      case "unstage":
        view.applyLines(index, button.dataset.action);
        return;
      case "discard":
        view.askDiscardLines(index);
        return;
    }
  };

  const staged = fileHunks?.staged ?? false;

  let discardMessage = "";
  if (pendingDiscard?.kind === "file") {
    discardMessage = `this throws away every unstaged change in "${filePath}". it can't be brought back.`;
  } else if (pendingDiscard?.kind === "hunk") {
    const k = selections.get(pendingDiscard.index)?.size ?? 0;
    const m = parsed[pendingDiscard.index]?.selectable.size ?? 0;
    discardMessage = view.discardRemovesFile
      ? `this throws away ${lineCount(k, m)} in "${filePath}", every line it has, so the file itself is deleted. it can't be brought back.`
      : `this throws away ${lineCount(k, m)} in "${filePath}". it can't be brought back.`;
  }

  return (
    <div style={viewStyle}>
      <button type="button" style={backStyle} onClick={onBack}>
        <svg width={13} height={13} viewBox="0 0 24 24" fill="none" aria-hidden="true" focusable="false">
          <path
            d="M15 18l-6-6 6-6"
            stroke="currentColor"
            strokeWidth={2.5}
            strokeLinecap="round"
            strokeLinejoin="round"
          />
        </svg>
        back to changed files
      </button>
      <div style={captionStyle}>editing changes in</div>
      <div style={pathStyle}>{filePath}</div>
      <p style={helpStyle}>
        {staged
          ? "nothing unstaged here, these lines are already staged (probably from undoing a commit). uncheck what you don't want, then unstage just what's checked."
          : "every added/removed line has its own checkbox. uncheck what you don't want, then stage or discard just what's checked."}
      </p>

      {error !== null && (
        <div role="alert" style={errorStyle}>
          {error}
        </div>
      )}

      {fileHunks === null ? (
        <div style={loadingStyle}>loading…</div>
      ) : fileHunks.wholeFileOnly ? (
        <WholeFileBox
          reason={fileHunks.wholeFileReason}
          staged={staged}
          running={runningFile}
          onStage={() => view.applyFile("stage")}
          onUnstage={() => view.applyFile("unstage")}
          onDiscard={view.askDiscardFile}
        />
      ) : parsed.length === 0 ? (
        <div style={nothingLeftStyle}>
          {staged ? "nothing staged left to split up in this file." : "nothing unstaged left to split up in this file."}
        </div>
      ) : (
        <ReachContext.Provider value={reachSignal}>
          <div ref={observeCards} style={cardListStyle} onChange={onListChange} onClick={onListClick}>
            {/* Cards leave by shrinking to nothing, so the others follow without a layout pass of their own; and
                a presence context that stays the same keeps a toggle from revisiting every row. */}
            <AnimatePresence initial={false} presenceAffectsLayout={false}>
              {parsed.map((hunk, index) => (
                <HunkCard
                  key={hunk.text}
                  answer={fileHunks}
                  index={index}
                  count={parsed.length}
                  lines={hunk.lines}
                  selectableCount={hunk.selectable.size}
                  selection={selections.get(index) ?? EMPTY_SELECTION}
                  staged={staged}
                  runningHunk={runningHunk}
                />
              ))}
            </AnimatePresence>
          </div>
        </ReachContext.Provider>
      )}

      <AnimatePresence>
        {pendingDiscard !== null && fileHunks !== null && (
          <ConfirmModal
            key="discard"
            title="discard for good?"
            message={discardMessage}
            confirmLabel="discard"
            onConfirm={view.confirmDiscard}
            onCancel={view.cancelDiscard}
            busy={view.discardRunning}
          />
        )}
      </AnimatePresence>
    </div>
  );
}

const EMPTY_SELECTION: ReadonlySet<number> = new Set();

/** What the whole-file box says a change is, by the reason it can't be split. */
function wholeFileSentence(reason: WholeFileReason | null): string {
  switch (reason) {
    case "type_change":
      return "this file changed type: a file became a symbolic link, or the other way round. git only takes that whole, never line by line.";
    case "folder":
      return "this is a folder git doesn't track yet, so it has no lines to pick: staging it adds every file in it.";
    default:
      return "this file changed, but it can't be split into parts. it's likely binary (an image, a compiled file, .DS_Store...), which git only tracks as \"changed\" or not, never line by line.";
  }
}

function WholeFileBox(props: {
  reason: WholeFileReason | null;
  staged: boolean;
  running: LineAction | null;
  onStage: () => void;
  onUnstage: () => void;
  onDiscard: () => void;
}) {
  const button = (action: LineAction, label: string, onClick: () => void) => {
    const style = action === "discard" ? wholeDiscardStyle : wholeMainStyle;
    const faded = props.running !== null && props.running !== action;
    return (
      <button
        type="button"
        style={{ ...style, cursor: props.running ? "default" : "pointer", opacity: faded ? 0.4 : 1 }}
        disabled={props.running !== null}
        onClick={onClick}
      >
        {props.running === action ? "…" : label}
      </button>
    );
  };
  return (
    <div style={wholeBoxStyle}>
      <p style={wholeTextStyle}>
        {wholeFileSentence(props.reason)}{" "}
        {props.staged ? "unstage the whole file instead:" : "stage or discard the whole file instead:"}
      </p>
      <div style={wholeButtonsStyle}>
        {props.staged ? (
          button("unstage", "unstage whole file", props.onUnstage)
        ) : (
          <>
            {button("discard", "discard whole file", props.onDiscard)}
            {button("stage", "stage whole file", props.onStage)}
          </>
        )}
      </div>
    </div>
  );
}

interface HunkCardProps {
  /** The answer the card belongs to: only a new one moves the cards. */
  answer: FileHunks;
  index: number;
  count: number;
  lines: HunkLines;
  selectableCount: number;
  selection: ReadonlySet<number>;
  staged: boolean;
  runningHunk: number | null;
}

const HunkCard = memo(function HunkCard({
  answer,
  index,
  count,
  lines,
  selectableCount,
  selection,
  staged,
  runningHunk,
}: HunkCardProps) {
  const k = selection.size;
  const running = runningHunk === index;
  const disabled = runningHunk !== null || k === 0;
  const faded = (runningHunk !== null && !running) || k === 0;
  const barButton = (action: LineAction, title: string, style: CSSProperties) => (
    <button
      type="button"
      data-action={action}
      title={title}
      disabled={disabled}
      style={{ ...style, cursor: disabled ? "default" : "pointer", opacity: faded ? 0.4 : 1 }}
    >
      {running ? "…" : `${action} ${lineCount(k, selectableCount)}`}
    </button>
  );

  return (
    <motion.div
      data-hunk={index}
      style={cardStyle}
      layout="position"
      // Toggling lines must not measure the layout of thousands of rows.
      layoutDependency={answer}
      initial={CARD_HIDDEN}
      animate={CARD_SHOWN}
      exit={CARD_HIDDEN}
      transition={CARD_TRANSITION}
    >
      <div style={barStyle}>
        <div style={barSideStyle}>
          <span style={partStyle}>
            part {index + 1} of {count}
          </span>
          <button type="button" data-action="select" style={selectLinkStyle}>
            {k === selectableCount ? "deselect all" : "select all"}
          </button>
        </div>
        <div style={barButtonsStyle}>
          {staged ? (
            barButton("unstage", "unstage just the checked lines, the working tree is untouched", barMainStyle)
          ) : (
            <>
              {barButton("discard", "throw away just the checked lines", barDiscardStyle)}
              {barButton("stage", "stage just the checked lines", barMainStyle)}
            </>
          )}
        </div>
      </div>
      <LineList lines={lines} selection={selection} />
    </motion.div>
  );
});

// Constant animation props keep the card's motion context the same from one toggle to the next, so the
// rows below it are not revisited.
const CARD_HIDDEN = { opacity: 0, height: 0, marginBottom: 0 };
const CARD_SHOWN = { opacity: 1, height: "auto", marginBottom: 12 };
const CARD_TRANSITION = { duration: 0.2, ease: "easeOut" } as const;

/** A row's height: 12 px text at a line height of 1.6. Every row is held to it, so its place follows from its number. */
const LINE_HEIGHT_PX = 19.2;

/** Rows kept mounted beyond each edge of the window, and the step the mounted range moves by while scrolling. */
const REACH_ROWS = 40;

/**
 * The view's one signal for its line lists: it follows scrolls, resizes and the card list's height (a card
 * coming, going or opening moves the lists below it).
 */
const ReachContext = createContext<ViewportSignal | null>(null);

/**
 * One hunk's rows. The list takes the height of all its rows, so the scroll bar stays honest, but only the rows
 * in reach are mounted, each placed where it belongs. The list is sized by its rows' count alone and the rows are
 * out of the flow, so mounting rows lays out and paints only those rows. The row whose checkbox has the focus
 * stays mounted while scrolled out of reach, so the keyboard never loses its place.
 */
const LineList = memo(function LineList({ lines, selection }: { lines: HunkLines; selection: ReadonlySet<number> }) {
  const listRef = useRef<HTMLDivElement>(null);
  const signal = useContext(ReachContext);
  const reach = useWindowedRows(listRef, {
    rowHeight: LINE_HEIGHT_PX,
    overscan: REACH_ROWS,
    remeasure: lines.length,
    signal,
  });
  const [focused, setFocused] = useState<number | null>(null);

  const onFocus = (event: FocusEvent<HTMLDivElement>) => {
    const line = (event.target as HTMLElement).dataset.line;
    setFocused(line === undefined ? null : Number(line));
  };
  const onBlur = () => setFocused(null);

  const rows = rowsToMount(reach, lines.length, focused).map((number) => {
    const line = lines.at(number);
    return <DiffRow key={number} number={number} kind={line.kind} text={line.text} checked={selection.has(number)} />;
  });
  return (
    <div
      ref={listRef}
      style={{ ...linesStyle, height: lines.length * LINE_HEIGHT_PX }}
      onFocus={onFocus}
      onBlur={onBlur}
    >
      <div style={blockStyle}>{rows}</div>
    </div>
  );
});

// The checkboxes report to the list's one handler; this keeps React from taking them as read-only.
const reportToList = () => {};

const DiffRow = memo(function DiffRow({
  number,
  kind,
  text,
  checked,
}: {
  number: number;
  kind: DiffLineKind;
  text: string;
  checked: boolean;
}) {
  const selectable = kind === "add" || kind === "remove";
  return (
    <div style={{ ...ROW_STYLES[kind], top: number * LINE_HEIGHT_PX }}>
      <span style={checkCellStyle}>
        {selectable && (
          <input
            type="checkbox"
            data-line={number}
            checked={checked}
            onChange={reportToList}
            title={kind === "add" ? "include this added line" : "include this removed line"}
            style={checkboxStyle}
          />
        )}
      </span>
      <span style={signStyle}>{SIGNS[kind]}</span>
      <span style={selectable && !checked ? fadedTextStyle : textStyle}>{text}</span>
    </div>
  );
});

const SIGNS: Record<DiffLineKind, string> = { add: "+", remove: "\u2212", hunk: "\u22ef", context: " " };

const rowBase: CSSProperties = {
  position: "absolute",
  left: 0,
  right: 0,
  display: "flex",
  height: LINE_HEIGHT_PX,
  alignItems: "center",
  gap: 8,
  padding: "0 10px 0 6px",
  whiteSpace: "pre",
};

const ROW_STYLES: Record<DiffLineKind, CSSProperties> = {
  add: { ...rowBase, background: "color-mix(in srgb, var(--lane-3) 14%, transparent)", color: "var(--text-primary)" },
  remove: {
    ...rowBase,
    background: "color-mix(in srgb, var(--lane-8) 14%, transparent)",
    color: "var(--text-primary)",
  },
  hunk: { ...rowBase, background: "var(--surface-2)", color: "var(--text-muted)" },
  context: { ...rowBase, color: "var(--text-secondary)" },
};

const mono = "ui-monospace, monospace";
const gradient = "linear-gradient(135deg, var(--lane-3), var(--lane-1))";

const viewStyle: CSSProperties = { padding: 20, minWidth: 0 };

const backStyle: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  gap: 6,
  padding: 0,
  marginBottom: 14,
  border: "none",
  background: "none",
  color: "var(--text-muted)",
  fontSize: 12.5,
  cursor: "pointer",
};

const captionStyle: CSSProperties = {
  fontSize: 11,
  textTransform: "uppercase",
  letterSpacing: 0.8,
  color: "var(--text-muted)",
  fontWeight: 600,
  marginBottom: 4,
};

const pathStyle: CSSProperties = {
  fontFamily: mono,
  fontSize: 14,
  fontWeight: 600,
  marginBottom: 4,
  overflowWrap: "anywhere",
};

const helpStyle: CSSProperties = { margin: "0 0 16px", fontSize: 12, color: "var(--text-muted)" };

const errorStyle: CSSProperties = {
  marginBottom: 14,
  padding: "10px 12px",
  borderRadius: 8,
  background: "color-mix(in srgb, var(--danger) 12%, transparent)",
  border: "1px solid color-mix(in srgb, var(--danger) 35%, transparent)",
  color: "var(--danger)",
  fontSize: 12.5,
  whiteSpace: "pre-wrap",
  overflowWrap: "anywhere",
};

const loadingStyle: CSSProperties = { color: "var(--text-muted)", fontSize: 13 };

const wholeBoxStyle: CSSProperties = {
  padding: 20,
  textAlign: "center",
  border: "1px dashed var(--border)",
  borderRadius: 10,
};

const wholeTextStyle: CSSProperties = {
  margin: "0 0 14px",
  color: "var(--text-secondary)",
  fontSize: 13,
  lineHeight: 1.5,
};

const wholeButtonsStyle: CSSProperties = { display: "flex", justifyContent: "center", gap: 8 };

const wholeButtonBase: CSSProperties = { padding: "8px 16px", borderRadius: 8, fontSize: 13 };

const wholeMainStyle: CSSProperties = {
  ...wholeButtonBase,
  border: "none",
  background: gradient,
  color: "white",
  fontWeight: 600,
};

const wholeDiscardStyle: CSSProperties = {
  ...wholeButtonBase,
  border: "1px solid var(--border)",
  background: "none",
  color: "var(--danger)",
  fontWeight: 500,
};

const nothingLeftStyle: CSSProperties = {
  color: "var(--text-muted)",
  fontSize: 13,
  padding: "24px 0",
  textAlign: "center",
  border: "1px dashed var(--border)",
  borderRadius: 10,
};

// Plain block flow, not a flex column: a flex container lays its items out again to size them, which for a card
// of ten thousand rows turns every change in a bar into a layout of the whole card.
const cardListStyle: CSSProperties = {};

const cardStyle: CSSProperties = { border: "1px solid var(--border)", borderRadius: 10, overflow: "hidden" };

const barStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  justifyContent: "space-between",
  padding: "8px 12px",
  background: "var(--surface-1)",
  borderBottom: "1px solid var(--border)",
};

const barSideStyle: CSSProperties = { display: "flex", alignItems: "center", gap: 10 };

const partStyle: CSSProperties = { fontSize: 11.5, color: "var(--text-muted)" };

const selectLinkStyle: CSSProperties = {
  padding: 0,
  border: "none",
  background: "none",
  color: "var(--lane-1)",
  fontSize: 11,
  textDecoration: "underline",
  cursor: "pointer",
};

const barButtonsStyle: CSSProperties = { display: "flex", gap: 6 };

const barButtonBase: CSSProperties = { padding: "5px 10px", borderRadius: 6, fontSize: 12 };

const barMainStyle: CSSProperties = {
  ...barButtonBase,
  border: "none",
  background: gradient,
  color: "white",
  fontWeight: 600,
};

const barDiscardStyle: CSSProperties = {
  ...barButtonBase,
  border: "1px solid var(--border)",
  background: "none",
  color: "var(--danger)",
  fontWeight: 500,
};

// Lines are never wrapped; the card clips what runs past its edge. The list's size comes from its rows' count,
// never from its content (strict containment): nothing inside it makes its ancestors lay out or paint again.
const linesStyle: CSSProperties = {
  position: "relative",
  fontFamily: mono,
  fontSize: 12,
  lineHeight: 1.6,
  contain: "strict",
};

const blockStyle: CSSProperties = { position: "absolute", top: 0, left: 0, right: 0 };

const checkCellStyle: CSSProperties = { width: 15, flexShrink: 0, display: "flex", justifyContent: "center" };

const checkboxStyle: CSSProperties = { margin: 0, cursor: "pointer", accentColor: "var(--lane-1)" };

// Faded by colour rather than opacity: ten thousand rows of small stacking contexts make every paint slow,
// and turning one on or off repaints far more than the line.
const signStyle: CSSProperties = {
  color: "color-mix(in srgb, currentColor 55%, transparent)",
  userSelect: "none",
  flexShrink: 0,
};

const textStyle: CSSProperties = {};

const fadedTextStyle: CSSProperties = { color: "color-mix(in srgb, currentColor 45%, transparent)" };
