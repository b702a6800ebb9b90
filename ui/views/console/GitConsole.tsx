// The bar at the bottom of the repository window: the user types what follows "git", Enter runs it in the
// open repository, and the answer (the command line, both output streams) joins the output pane above the
// prompt. Earlier command lines come back with the arrow keys; the pane's height follows the grip.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from "react";
import { backendApi } from "../../commands/backendApi";
import type { RawCommandOutput } from "../../commands/records";

/** Answered runs kept, oldest dropped first. */
export const CONSOLE_HISTORY_LIMIT = 50;
/** Output pane heights, in pixels. */
export const CONSOLE_MIN_HEIGHT = 60;
export const CONSOLE_MAX_HEIGHT = 600;
export const CONSOLE_DEFAULT_HEIGHT = 220;

/** One answered run, as the command answered it, with an identifier of its own. */
export interface ConsoleEntry extends RawCommandOutput {
  id: string;
}

export interface GitConsoleProps {
  repoPath: string;
  onRan: () => void;
}

const newEntryId = () => `${Date.now()}-${Math.random()}`;

/** The typed part of a shown command line: what followed "git ". */
const typedPart = (command: string) => (command.startsWith("git ") ? command.slice(4) : command);

const clampHeight = (height: number) => Math.min(CONSOLE_MAX_HEIGHT, Math.max(CONSOLE_MIN_HEIGHT, height));

export function GitConsole({ repoPath, onRan }: GitConsoleProps) {
  const [input, setInput] = useState("");
  const [entries, setEntries] = useState<ConsoleEntry[]>([]);
  const [outputShown, setOutputShown] = useState(false);
  const [running, setRunning] = useState(false);
  const [recall, setRecall] = useState<number | null>(null);
  const [height, setHeight] = useState(CONSOLE_DEFAULT_HEIGHT);
  const [drag, setDrag] = useState<{ startY: number; startHeight: number } | null>(null);

  // Answers belong to the repository they were asked for: a new repository (or leaving the window) starts a
  // new generation, and an answer of an older one is dropped.
  const generation = useRef(0);
  const runningRef = useRef(false);
  const fieldRef = useRef<HTMLInputElement>(null);
  const paneRef = useRef<HTMLDivElement>(null);

  const [shownRepo, setShownRepo] = useState(repoPath);
  if (shownRepo !== repoPath) {
    setShownRepo(repoPath);
    setEntries([]);
    setInput("");
    setOutputShown(false);
    setRecall(null);
    setRunning(false);
  }
  useEffect(() => {
    generation.current++;
    runningRef.current = false;
  }, [repoPath]);
  useEffect(
    () => () => {
      generation.current++;
    },
    [],
  );

  const paneVisible = outputShown && entries.length > 0;

  useLayoutEffect(() => {
    const pane = paneRef.current;
    if (pane) pane.scrollTop = pane.scrollHeight;
  }, [entries, paneVisible]);

  useEffect(() => {
    if (drag === null) return;
    const onMove = (event: MouseEvent) => setHeight(clampHeight(drag.startHeight + (drag.startY - event.clientY)));
    const onUp = () => setDrag(null);
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    return () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
    };
  }, [drag]);

  const run = async () => {
    const text = input.trim();
    if (text === "" || runningRef.current) return;
    const runGeneration = generation.current;
    const hadFocus = document.activeElement === fieldRef.current;
    runningRef.current = true;
    setRunning(true);
    setOutputShown(true);
    try {
      const answer = await backendApi.runRawCommand(repoPath, text);
      if (runGeneration !== generation.current) return;
      setEntries((previous) => [...previous, { ...answer, id: newEntryId() }].slice(-CONSOLE_HISTORY_LIMIT));
      setInput("");
      setRecall(null);
      onRan();
    } catch {
      // The run never reached git: nothing to list, and what was typed stays for another try.
    } finally {
      if (runGeneration === generation.current) {
        runningRef.current = false;
        setRunning(false);
        // The field was disabled while the command ran; give the keyboard back to whoever was typing.
        if (hadFocus) requestAnimationFrame(() => fieldRef.current?.focus());
      }
    }
  };

  const recallAt = (position: number | null) => {
    setRecall(position);
    const entry = position === null ? undefined : entries[position];
    setInput(entry === undefined ? "" : typedPart(entry.command));
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    switch (event.key) {
      case "ArrowUp":
        if (entries.length === 0) return;
        event.preventDefault();
        recallAt(recall === null ? entries.length - 1 : Math.max(0, recall - 1));
        return;
      case "ArrowDown":
        if (recall === null) return;
        event.preventDefault();
        recallAt(recall + 1 < entries.length ? recall + 1 : null);
        return;
      case "Enter":
        event.preventDefault();
        void run();
        return;
      case "Escape":
        setOutputShown(false);
        return;
    }
  };

  return (
    <div style={barStyle}>
      {entries.length > 0 && (
        <div
          style={gripStyle}
          title="drag to resize"
          data-testid="console-grip"
          onMouseDown={(event) => {
            event.preventDefault();
            setDrag({ startY: event.clientY, startHeight: height });
            setOutputShown(true);
          }}
        >
          <div style={{ ...gripBarStyle, background: drag ? "var(--accent)" : "var(--border-strong)" }} />
        </div>
      )}
      <div style={topLineStyle} />
      {paneVisible && (
        <div
          ref={paneRef}
          role="log"
          aria-label="git output"
          style={{ ...paneStyle, height, transition: drag ? "none" : "height 0.1s" }}
        >
          {entries.map((entry) => (
            <div key={entry.id} style={entryStyle}>
              <div style={mutedStyle}>$ {entry.command}</div>
              {entry.stdout !== "" && <div style={stdoutStyle}>{entry.stdout}</div>}
              {entry.stderr !== "" && (
                <div style={entry.success ? stderrQuietStyle : stderrFailedStyle}>{entry.stderr}</div>
              )}
            </div>
          ))}
        </div>
      )}
      <div style={promptStyle}>
        <span style={promptWordStyle}>git</span>
        <input
          ref={fieldRef}
          type="text"
          aria-label="git command"
          style={fieldStyle}
          placeholder="type a git command and press enter…"
          value={input}
          disabled={running}
          spellCheck={false}
          autoComplete="off"
          onChange={(event) => {
            setInput(event.target.value);
            setRecall(null);
          }}
          onFocus={() => setOutputShown(true)}
          onKeyDown={onKeyDown}
        />
        {entries.length > 0 && (
          <button type="button" style={toggleStyle} onClick={() => setOutputShown(!paneVisible)}>
            {paneVisible ? "hide output" : "show output"}
          </button>
        )}
      </div>
    </div>
  );
}

const mono = "ui-monospace, monospace";

const barStyle: CSSProperties = { position: "relative", flexShrink: 0, background: "var(--surface-1)" };

const gripStyle: CSSProperties = {
  position: "absolute",
  top: -3,
  left: 0,
  right: 0,
  height: 6,
  cursor: "ns-resize",
  zIndex: 2,
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
};

const gripBarStyle: CSSProperties = { width: 36, height: 3, borderRadius: 999 };

const topLineStyle: CSSProperties = { borderTop: "1px solid var(--border)" };

const paneStyle: CSSProperties = {
  overflowY: "auto",
  padding: "10px 14px",
  fontFamily: mono,
  fontSize: 12,
  background: "var(--surface-0)",
  borderBottom: "1px solid var(--border)",
  display: "flex",
  flexDirection: "column",
  gap: 10,
};

const entryStyle: CSSProperties = { flexShrink: 0 };

const outputText: CSSProperties = { whiteSpace: "pre-wrap", overflowWrap: "anywhere" };

const mutedStyle: CSSProperties = { ...outputText, color: "var(--text-muted)" };

const stdoutStyle: CSSProperties = { ...outputText, color: "var(--text-primary)" };

const stderrQuietStyle: CSSProperties = { ...outputText, color: "var(--text-muted)" };

const stderrFailedStyle: CSSProperties = { ...outputText, color: "var(--danger)" };

const promptStyle: CSSProperties = { display: "flex", alignItems: "center", gap: 8, padding: "6px 14px" };

const promptWordStyle: CSSProperties = { fontFamily: mono, fontSize: 12.5, color: "var(--text-muted)" };

const fieldStyle: CSSProperties = {
  flex: 1,
  minWidth: 0,
  border: "none",
  outline: "none",
  background: "none",
  fontFamily: mono,
  fontSize: 12.5,
  color: "var(--text-primary)",
};

const toggleStyle: CSSProperties = {
  border: "none",
  background: "none",
  padding: 0,
  fontSize: 11,
  color: "var(--text-muted)",
  cursor: "pointer",
};
