// The bar at the bottom of the repository window: the user types what follows "git", Enter runs it in the
// open repository, and the answer (the command line, both output streams) joins the output pane above the
// prompt. Earlier command lines come back with the arrow keys; the pane's height follows the grip. What it knows
// and runs lives in `useGitConsole`; the bar draws it and hands it the keys and presses.
import { useLayoutEffect, useRef, type CSSProperties, type KeyboardEvent } from "react";
import { useGitConsole, type GitConsoleOptions } from "./useGitConsole";

/** The bar's properties are its hook's options. */
export type GitConsoleProps = GitConsoleOptions;

export function GitConsole(props: GitConsoleProps) {
  const git = useGitConsole(props);
  const { entries, paneShown, height, dragging } = git;
  const fieldRef = useRef<HTMLInputElement>(null);
  const paneRef = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const pane = paneRef.current;
    if (pane) pane.scrollTop = pane.scrollHeight;
  }, [entries, paneShown]);

  const submit = async () => {
    const hadFocus = document.activeElement === fieldRef.current;
    // The field was disabled while the command ran; give the keyboard back to whoever was typing.
    if ((await git.submit()) && hadFocus) requestAnimationFrame(() => fieldRef.current?.focus());
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    switch (event.key) {
      case "ArrowUp":
        if (git.recallOlder()) event.preventDefault();
        return;
      case "ArrowDown":
        if (git.recallNewer()) event.preventDefault();
        return;
      case "Enter":
        event.preventDefault();
        void submit();
        return;
      case "Escape":
        git.hideOutput();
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
            git.startDrag(event.clientY);
          }}
        >
          <div style={{ ...gripBarStyle, background: dragging ? "var(--accent)" : "var(--border-strong)" }} />
        </div>
      )}
      <div style={topLineStyle} />
      {paneShown && (
        <div
          ref={paneRef}
          role="log"
          aria-label="git output"
          style={{ ...paneStyle, height, transition: dragging ? "none" : "height 0.1s" }}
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
          value={git.input}
          disabled={git.running}
          spellCheck={false}
          autoComplete="off"
          onChange={(event) => git.type(event.target.value)}
          onFocus={git.showOutput}
          onKeyDown={onKeyDown}
        />
        {entries.length > 0 && (
          <button type="button" style={toggleStyle} onClick={git.toggleOutput}>
            {paneShown ? "hide output" : "show output"}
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
