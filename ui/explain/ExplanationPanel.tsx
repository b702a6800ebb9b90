// The "what happened" column of learning mode: the last action's picture, the exact command line that ran,
// what it does, its steps, what changed and how it ended; while an action runs, one running line instead.
// Commands, messages, branch names and git's own error texts reach it from the repository and are drawn as
// text, never as markup.
import { AnimatePresence, motion } from "motion/react";
import { useRef, type CSSProperties, type ReactNode } from "react";
import { ActionDiagram } from "./ActionDiagram";
import type { BusyAction, ExplanationRecord } from "./catalogue";

export const PANEL_WIDTH = 296;
export const STEP_STAGGER_S = 0.09;

const MONO = "ui-monospace, monospace";
const FADE = { duration: 0.15 };

export const EMPTY_PANEL_TEXT =
  "run a command to see exactly what it did: a picture of what moved, the command itself, and what changed.";

export interface ExplanationPanelProps {
  details: ExplanationRecord | null;
  running: BusyAction | null;
  runningLabel: string | null;
}

export function ExplanationPanel({ details, running, runningLabel }: ExplanationPanelProps) {
  // Each record drawn gets its own face, so a new record (even an equal one) plays its entrance again.
  const faceIds = useRef(new WeakMap<ExplanationRecord, number>());
  const nextFaceId = useRef(0);
  const faceIdOf = (record: ExplanationRecord): number => {
    let id = faceIds.current.get(record);
    if (id === undefined) {
      id = ++nextFaceId.current;
      faceIds.current.set(record, id);
    }
    return id;
  };

  let face: ReactNode;
  if (running !== null) {
    // Only the running face fades out; the next face waits for it.
    face = (
      <motion.div
        key="running"
        initial={{ opacity: 0 }}
        animate={{ opacity: 1 }}
        exit={{ opacity: 0 }}
        transition={FADE}
        style={{ fontSize: 13, color: "var(--text-secondary)" }}
      >
        {runningLabel ?? `running ${running}\u2026`}
      </motion.div>
    );
  } else if (details !== null) {
    face = (
      <motion.div
        key={`record-${faceIdOf(details)}`}
        initial={{ opacity: 0, y: 4 }}
        animate={{ opacity: 1, y: 0 }}
        transition={{ duration: 0.2 }}
      >
        <RecordFace record={details} />
      </motion.div>
    );
  } else {
    face = (
      <motion.div
        key="empty"
        initial={{ opacity: 0 }}
        animate={{ opacity: 1 }}
        transition={FADE}
        style={{ fontSize: 13, lineHeight: 1.5, color: "var(--text-muted)" }}
      >
        {EMPTY_PANEL_TEXT}
      </motion.div>
    );
  }

  return (
    <aside
      aria-label="what happened"
      style={{
        width: PANEL_WIDTH,
        flexShrink: 0,
        minHeight: 0,
        borderLeft: "1px solid var(--border)",
        background: "var(--surface-1)",
        padding: 20,
        overflowY: "auto",
      }}
    >
      <h2
        style={{
          margin: "0 0 16px",
          fontSize: 11,
          textTransform: "uppercase",
          letterSpacing: 0.8,
          color: "var(--text-muted)",
          fontWeight: 600,
        }}
      >
        what happened
      </h2>
      <AnimatePresence mode="wait">{face}</AnimatePresence>
    </aside>
  );
}

export function PanelSection({ label, children }: { label: string; children: ReactNode }) {
  return (
    // A full commit hash or a long path has no place to break; it wraps anywhere rather than run off the panel.
    <section aria-label={label} style={{ marginBottom: 16, overflowWrap: "anywhere" }}>
      <div
        style={{
          fontSize: 10.5,
          textTransform: "uppercase",
          letterSpacing: 0.7,
          color: "var(--text-muted)",
          fontWeight: 600,
          marginBottom: 5,
        }}
      >
        {label}
      </div>
      {children}
    </section>
  );
}

function RecordFace({ record }: { record: ExplanationRecord }) {
  const { labels } = record;
  return (
    <>
      {!record.isError && (
        <div
          data-diagram-frame=""
          style={{
            display: "flex",
            justifyContent: "center",
            marginBottom: 18,
            padding: "14px 6px",
            background: "var(--surface-0)",
            borderRadius: 12,
            border: "1px solid var(--border)",
          }}
        >
          <ActionDiagram
            kind={record.kind}
            count={record.count}
            branch={labels.branch}
            remote={labels.remote}
            from={labels.from}
            target={labels.target}
            before={record.before}
            after={record.after}
          />
        </div>
      )}
      {record.command !== "" && (
        <PanelSection label="command">
          <div
            style={{
              fontFamily: MONO,
              fontSize: 12.5,
              padding: "8px 10px",
              borderRadius: 7,
              background: "var(--surface-2)",
              border: "1px solid var(--border)",
              color: "var(--text-primary)",
              overflowWrap: "anywhere",
            }}
          >
            {record.command}
          </div>
        </PanelSection>
      )}
      <PanelSection label="what this does">
        <div style={{ fontSize: 13, color: "var(--text-secondary)", lineHeight: 1.5 }}>{record.meaning}</div>
      </PanelSection>
      {record.steps.length > 0 && (
        <PanelSection label="what happened, step by step">
          <ol style={{ listStyle: "none", margin: 0, padding: 0, display: "flex", flexDirection: "column", gap: 7 }}>
            {record.steps.map((step, i) => (
              <motion.li
                key={i}
                style={{ display: "flex", alignItems: "flex-start", gap: 8 }}
                initial={{ opacity: 0, x: -6 }}
                animate={{ opacity: 1, x: 0 }}
                transition={{ duration: 0.25, delay: i * STEP_STAGGER_S }}
              >
                <span
                  aria-hidden="true"
                  style={{
                    width: 16,
                    height: 16,
                    flexShrink: 0,
                    borderRadius: "50%",
                    background: "var(--surface-2)",
                    border: "1px solid var(--border)",
                    display: "flex",
                    alignItems: "center",
                    justifyContent: "center",
                    fontSize: 9.5,
                    fontWeight: 700,
                    color: "var(--text-muted)",
                  }}
                >
                  {i + 1}
                </span>
                <span style={{ fontSize: 12.5, color: "var(--text-secondary)", lineHeight: 1.4 }}>{step}</span>
              </motion.li>
            ))}
          </ol>
        </PanelSection>
      )}
      {(record.before !== null || record.after !== null) && (
        <PanelSection label="changed">
          <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
            <ChangeBox
              value={record.before}
              style={{
                background: "var(--surface-2)",
                border: "1px solid var(--border)",
                color: "var(--text-muted)",
              }}
            />
            <svg
              width={14}
              height={14}
              viewBox="0 0 24 24"
              fill="none"
              stroke="var(--text-muted)"
              strokeWidth={2}
              strokeLinecap="round"
              strokeLinejoin="round"
              aria-hidden="true"
              style={{ flexShrink: 0 }}
            >
              <path d="M5 12h14M13 6l6 6-6 6" />
            </svg>
            <ChangeBox value={record.after} style={afterBoxStyle(record.isError)} />
          </div>
        </PanelSection>
      )}
      <PanelSection label={record.isError ? "error" : "result"}>
        <p
          style={{
            margin: 0,
            fontSize: 13.5,
            fontWeight: 500,
            lineHeight: 1.5,
            color: record.isError ? "var(--danger)" : "var(--text-primary)",
          }}
        >
          {record.result}
        </p>
      </PanelSection>
    </>
  );
}

function afterBoxStyle(isError: boolean): CSSProperties {
  const tint = isError ? "var(--danger)" : "var(--lane-3)";
  return {
    color: "var(--text-primary)",
    background: `color-mix(in srgb, ${tint} 12%, var(--surface-2))`,
    border: `1px solid color-mix(in srgb, ${tint} 35%, transparent)`,
  };
}

function ChangeBox({ value, style }: { value: string | null; style: CSSProperties }) {
  return (
    <div
      title={value ?? undefined}
      style={{
        flex: "1 1 0",
        minWidth: 0,
        padding: "6px 9px",
        borderRadius: 6,
        fontFamily: MONO,
        fontSize: 11.5,
        whiteSpace: "nowrap",
        overflow: "hidden",
        textOverflow: "ellipsis",
        ...style,
      }}
    >
      {value ?? "-"}
    </div>
  );
}
