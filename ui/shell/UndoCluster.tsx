// The header's undo controls: the undo button for the newest entry, the count that opens the undo-history list
// and the list itself. Pressing either only picks an entry: the frame asks "undo this?" before anything runs.
import { AnimatePresence, motion } from "motion/react";
import type { CSSProperties, ReactNode, RefObject } from "react";
import { UndoHistoryList } from "../undo/UndoHistoryList";
import { undoLabels, type UndoHistoryItem } from "../undo/undoModel";

export interface UndoClusterProps {
  history: UndoHistoryItem[];
  lastUndo: UndoHistoryItem | null;
  /** A tour runs: the button shows even without an entry, so the tour can point at it. */
  touring: boolean;
  /** An action runs: nothing here can be pressed. */
  busy: boolean;
  listOpen: boolean;
  setListOpen: (open: boolean) => void;
  /** Holds the whole cluster; a press outside it closes the list. */
  clusterRef: RefObject<HTMLDivElement | null>;
  /** Picks the entry whose undo is to be confirmed. */
  onPick: (id: string) => void;
  /** The undo icon, drawn before the label when given. */
  icon?: ReactNode;
}

export function UndoCluster(props: UndoClusterProps) {
  const { history, lastUndo, busy } = props;
  const showButton = lastUndo !== null || props.touring;
  const pressable = lastUndo !== null && !busy;
  const listShown = props.listOpen && history.length >= 2;
  const label = lastUndo === null ? "undo last action" : undoLabels[lastUndo.action.kind];
  return (
    <div ref={props.clusterRef} style={clusterStyle}>
      <AnimatePresence>
        {showButton && (
          <motion.button
            key="undo"
            type="button"
            data-tour="undo-button"
            style={{ ...undoButtonStyle, ...(lastUndo === null ? dimmedStyle : busy ? disabledStyle : null) }}
            // A narrow window shows the icon alone: the label stays the button's name and its tooltip.
            aria-label={label}
            title={lastUndo === null ? "appears here after an action that can be safely undone" : label}
            disabled={!pressable}
            onClick={() => lastUndo !== null && props.onPick(lastUndo.id)}
            initial={{ opacity: 0, scale: 0.9 }}
            animate={{ opacity: lastUndo === null ? 0.55 : busy ? 0.6 : 1, scale: 1 }}
            exit={{ opacity: 0, scale: 0.9 }}
          >
            {props.icon}
            <span className="undo-label">{label}</span>
          </motion.button>
        )}
      </AnimatePresence>
      {history.length >= 2 && (
        <button
          type="button"
          title="show undo history"
          style={{
            ...countButtonStyle,
            background: props.listOpen ? "var(--surface-2)" : "var(--surface-1)",
            ...(busy ? { opacity: 0.55, cursor: "default" } : null),
          }}
          disabled={busy}
          onClick={() => props.setListOpen(!props.listOpen)}
        >
          {history.length}
        </button>
      )}
      {listShown && (
        <div style={listHolderStyle}>
          <UndoHistoryList
            items={history}
            busy={busy}
            onPick={(id) => {
              props.onPick(id);
              props.setListOpen(false);
            }}
          />
        </div>
      )}
    </div>
  );
}

const clusterStyle: CSSProperties = { position: "relative", display: "flex", alignItems: "center", gap: 4 };

const undoButtonStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 6,
  fontSize: 12.5,
  fontWeight: 600,
  color: "var(--lane-4)",
  background: "color-mix(in srgb, var(--lane-4) 12%, var(--surface-1))",
  border: "1px solid color-mix(in srgb, var(--lane-4) 40%, transparent)",
  borderRadius: 7,
  padding: "5px 10px",
  cursor: "pointer",
  whiteSpace: "nowrap",
};

const dimmedStyle: CSSProperties = { cursor: "default" };
const disabledStyle: CSSProperties = { cursor: "default" };

const countButtonStyle: CSSProperties = {
  minWidth: 22,
  height: 22,
  padding: "0 6px",
  borderRadius: 7,
  border: "1px solid var(--border)",
  color: "var(--text-secondary)",
  fontSize: 11,
  fontWeight: 700,
  cursor: "pointer",
};

const listHolderStyle: CSSProperties = { position: "absolute", top: "100%", right: 0, marginTop: 6, zIndex: 50 };
