// The first screen while git is available and no repository is open: three ways in (choose a folder, clone
// from an address, type a path), the offer to set up a folder that is not a repository yet, and the error box.
// The frame holds every piece of state shown here and runs the commands; this screen only draws and reports.
import { AnimatePresence, motion } from "motion/react";
import { useRef, type CSSProperties, type KeyboardEvent, type ReactNode } from "react";
import { backendApi } from "../../commands/backendApi";
import { Logo } from "../shared/Logo";
import { keyframesAt, useSteppedLoop, type SteppedLoop } from "../shared/steppedLoop";
import { useLoopingMotion } from "../shared/useLoopingMotion";
import { displayAddress, PRODUCT_HOME_URL } from "./links";
import { TreeArt } from "./TreeArt";

export interface StartScreenProps {
  opening: boolean;
  openError: string | null;
  showManualInput: boolean;
  pathInput: string;
  notGitFolderPath: string | null;
  initRemoteUrl: string;
  showCloneInput: boolean;
  cloneUrl: string;
  cloning: boolean;
  onBrowse: () => void;
  onToggleManualInput: () => void;
  onPathInputChange: (text: string) => void;
  onManualOpen: () => void;
  onInitRemoteUrlChange: (text: string) => void;
  onInit: () => void;
  onCancelInit: () => void;
  onToggleCloneInput: () => void;
  onCloneUrlChange: (text: string) => void;
  onClone: () => void;
}

/** The remote address shown as an example in the clone and remote fields. */
export const EXAMPLE_REMOTE = "git@example.com:you/repo.git";

const FEATURES: Array<{ text: string; color: string }> = [
  { text: "every command explained in plain language", color: "var(--lane-1)" },
  { text: "undo safely, history is never force-deleted", color: "var(--lane-3)" },
  { text: "stage changes file-by-file, even piece-by-piece", color: "var(--lane-2)" },
  { text: "every branch visible, one click to switch", color: "var(--lane-7)" },
];

const BLOBS: Array<{ color: string; size: number; top: string; left: string; period: number }> = [
  { color: "var(--lane-3)", size: 420, top: "-10%", left: "-8%", period: 22 },
  { color: "var(--lane-1)", size: 460, top: "40%", left: "70%", period: 26 },
  { color: "var(--lane-7)", size: 320, top: "70%", left: "5%", period: 19 },
];

/** Runs `action` on Enter, unless `enabled` says the matching button could not be pressed either. */
/**
 * The drifting blobs and the floating picture move a few pixels a second: drawn on an eighth-of-a-second grid at
 * whole pixels, they look the same as drawn every frame and cost a fraction of it (see steppedLoop).
 */
const DRIFT_STEP_MS = 125;
const translate = (x: number, y: number) => `translate(${Math.round(x)}px, ${Math.round(y)}px)`;
const RESTING = { transform: "translate(0px, 0px)" };

/**
 * A soft coloured glow behind the screen. The blur a filter would give it is painted as a radial gradient of the
 * same reach instead: a filter is worked out again over the whole glow whenever anything over it is drawn.
 */
function Blob({ color, size, top, left, period, moving }: (typeof BLOBS)[number] & { moving: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  // A glow this soft shows no move of a few pixels: it goes in steps of BLOB_STEP_PX, four times a second at most.
  const loop: SteppedLoop = {
    periodMs: period * 1000,
    stepMs: 2 * DRIFT_STEP_MS,
    frame: (phase) => ({
      transform: translate(
        snap(keyframesAt(phase, [0, 30, -20, 0]), BLOB_STEP_PX),
        snap(keyframesAt(phase, [0, -20, 15, 0]), BLOB_STEP_PX),
      ),
    }),
  };
  useSteppedLoop(ref, moving, loop, RESTING);
  // The disc of `size` blurred by 90 px reaches BLOB_BLUR further out, fading to half its colour at its edge.
  const faint = (share: number) => `color-mix(in srgb, ${color} ${(share * 100).toFixed(1)}%, transparent)`;
  const outer = size / 2 + BLOB_BLUR;
  const edge = (size / 2 / outer) * 100;
  const core = (Math.max(0, size / 2 - BLOB_BLUR) / outer) * 100;
  return (
    <div
      ref={ref}
      aria-hidden="true"
      data-blob=""
      style={{
        ...blobStyle,
        width: outer * 2,
        height: outer * 2,
        top: `calc(${top} - ${BLOB_BLUR}px)`,
        left: `calc(${left} - ${BLOB_BLUR}px)`,
        // Its faintness is in the colours, not an opacity, which would paint it through a layer of its own.
        background: `radial-gradient(closest-side, ${faint(BLOB_OPACITY)} ${core.toFixed(1)}%, ${faint(BLOB_OPACITY / 2)} ${edge.toFixed(1)}%, transparent 100%)`,
      }}
    />
  );
}

/** How far a blob's glow reaches beyond its disc: twice the 90 px blur it stands for. */
const BLOB_BLUR = 180;
const BLOB_OPACITY = 0.14;
const BLOB_STEP_PX = 3;
const snap = (value: number, step: number) => Math.round(value / step) * step;

/** The picture's slow float: 10 px up and back over five seconds. */
const FLOAT_LOOP: SteppedLoop = {
  periodMs: 5000,
  stepMs: DRIFT_STEP_MS,
  frame: (phase) => ({ transform: translate(0, keyframesAt(phase, [0, -10, 0])) }),
};

function Floating({ moving, children }: { moving: boolean; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  useSteppedLoop(ref, moving, FLOAT_LOOP, RESTING);
  return (
    <div ref={ref} data-floating="" style={pictureStyle}>
      {children}
    </div>
  );
}

function onEnter(action: () => void, enabled: boolean) {
  return (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    if (enabled) action();
  };
}

export function StartScreen(props: StartScreenProps) {
  const busy = props.opening || props.cloning;
  // The pictures move only while the window is shown, in use and motion is welcome; otherwise they rest.
  const moving = useLoopingMotion();
  const cloneReady = !busy && props.cloneUrl.trim() !== "";

  const openHomePage = () => {
    // Nothing to tell the user when the browser cannot be opened.
    backendApi.openExternalUrl(PRODUCT_HOME_URL).catch(() => {});
  };

  return (
    <main style={screenStyle}>
      {BLOBS.map((blob) => (
        <Blob key={blob.period} {...blob} moving={moving} />
      ))}

      <div style={scrollStyle}>
        <div style={centreStyle}>
          <div style={rowStyle}>
            <div style={mainColumnStyle}>
              <div style={titleLineStyle}>
                <Logo size={44} />
                <h1 style={titleStyle}>Quarvel</h1>
              </div>
              <p style={introStyle}>
                A git client that explains what it's doing, every time. open a folder, clone a repository, or start a
                brand new one.
              </p>

              <div style={bigButtonRowStyle}>
                <BigButton style={browseButtonStyle} busy={busy} onClick={props.onBrowse}>
                  <FolderIcon />
                  {props.opening ? "opening…" : "choose a folder"}
                </BigButton>
                <BigButton
                  style={{
                    ...cloneToggleStyle,
                    background: props.showCloneInput ? "var(--surface-2)" : "var(--surface-1)",
                  }}
                  busy={busy}
                  onClick={props.onToggleCloneInput}
                >
                  <BranchIcon />
                  clone from a URL
                </BigButton>
              </div>

              <AnimatePresence initial={false}>
                {props.showCloneInput && (
                  <Unfold key="clone">
                    <div style={{ ...fieldRowStyle, marginTop: 12 }}>
                      <input
                        type="text"
                        aria-label="repository URL"
                        style={cloneFieldStyle}
                        placeholder={EXAMPLE_REMOTE}
                        value={props.cloneUrl}
                        autoFocus
                        spellCheck={false}
                        onChange={(event) => props.onCloneUrlChange(event.target.value)}
                        onKeyDown={onEnter(props.onClone, cloneReady)}
                      />
                      <button
                        type="button"
                        style={{ ...smallGradientButtonStyle, ...(cloneReady ? null : disabledStyle(0.6)) }}
                        disabled={!cloneReady}
                        onClick={props.onClone}
                      >
                        {props.cloning ? "cloning…" : "clone"}
                      </button>
                    </div>
                    <p style={noteStyle}>
                      you'll be asked where to put it. Quarvel creates a new folder there for the repo.
                    </p>
                  </Unfold>
                )}
              </AnimatePresence>

              <button type="button" style={linkStyle} onClick={props.onToggleManualInput}>
                {props.showManualInput ? "hide" : "or paste a path instead"}
              </button>

              <AnimatePresence initial={false}>
                {props.showManualInput && (
                  <Unfold key="path">
                    <div style={{ ...fieldRowStyle, marginTop: 10 }}>
                      <input
                        type="text"
                        aria-label="repository path"
                        style={pathFieldStyle}
                        placeholder="/path/to/repo"
                        value={props.pathInput}
                        spellCheck={false}
                        onChange={(event) => props.onPathInputChange(event.target.value)}
                        onKeyDown={onEnter(props.onManualOpen, !busy)}
                      />
                      <button
                        type="button"
                        style={{ ...plainButtonStyle, ...(busy ? disabledStyle(0.6) : null) }}
                        disabled={busy}
                        onClick={props.onManualOpen}
                      >
                        open
                      </button>
                    </div>
                  </Unfold>
                )}
              </AnimatePresence>

              <AnimatePresence>
                {props.notGitFolderPath !== null && (
                  <FadeDown key="init" style={offerStyle}>
                    <div style={offerTitleStyle}>that folder isn't a git repository yet</div>
                    <div style={offerPathStyle} title={props.notGitFolderPath}>
                      {props.notGitFolderPath}
                    </div>
                    <p style={offerTextStyle}>
                      set one up here, optionally link a remote now (or skip this and add one later):
                    </p>
                    <input
                      type="text"
                      aria-label="remote URL"
                      style={remoteFieldStyle}
                      placeholder={`remote URL (optional), e.g. ${EXAMPLE_REMOTE}`}
                      value={props.initRemoteUrl}
                      spellCheck={false}
                      onChange={(event) => props.onInitRemoteUrlChange(event.target.value)}
                      onKeyDown={onEnter(props.onInit, !busy)}
                    />
                    <div style={offerButtonsStyle}>
                      <button
                        type="button"
                        style={{ ...smallGradientButtonStyle, flex: 1, ...(busy ? disabledStyle(0.6) : null) }}
                        disabled={busy}
                        onClick={props.onInit}
                      >
                        {props.opening ? "setting up…" : "initialize repository"}
                      </button>
                      <button
                        type="button"
                        style={{ ...cancelButtonStyle, ...(busy ? disabledStyle(0.6) : null) }}
                        disabled={busy}
                        onClick={props.onCancelInit}
                      >
                        cancel
                      </button>
                    </div>
                  </FadeDown>
                )}
              </AnimatePresence>

              <AnimatePresence>
                {props.openError !== null && (
                  <FadeDown key="error" style={errorStyle} role="alert">
                    {props.openError}
                  </FadeDown>
                )}
              </AnimatePresence>

              <ul style={featureListStyle}>
                {FEATURES.map((feature) => (
                  <li key={feature.text} style={featureStyle}>
                    <span
                      style={{
                        ...featureDotStyle,
                        background: feature.color,
                        boxShadow: `0 0 6px 1px color-mix(in srgb, ${feature.color} 55%, transparent)`,
                      }}
                    />
                    {feature.text}
                  </li>
                ))}
              </ul>

              <p style={localNoteStyle}>everything runs locally, nothing about your code leaves your machine.</p>
              <button type="button" style={productLinkStyle} onClick={openHomePage}>
                {displayAddress(PRODUCT_HOME_URL)}
                <ArrowIcon />
              </button>
            </div>

            <Floating moving={moving}>
              <TreeArt moving={moving} />
            </Floating>
          </div>
        </div>
      </div>
    </main>
  );
}

function BigButton(props: { style: CSSProperties; busy: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <motion.button
      type="button"
      style={{ ...bigButtonStyle, ...props.style, ...(props.busy ? disabledStyle(0.7) : null) }}
      disabled={props.busy}
      whileHover={props.busy ? undefined : { scale: 1.02 }}
      whileTap={props.busy ? undefined : { scale: 0.98 }}
      onClick={props.onClick}
    >
      {props.children}
    </motion.button>
  );
}

/** A box that opens by growing its height with a fade, and closes the same way back. */
function Unfold({ children }: { children: ReactNode }) {
  return (
    <motion.div
      style={{ overflow: "hidden" }}
      initial={{ height: 0, opacity: 0 }}
      animate={{ height: "auto", opacity: 1 }}
      exit={{ height: 0, opacity: 0 }}
      transition={{ duration: 0.2, ease: "easeOut" }}
    >
      {children}
    </motion.div>
  );
}

/** A box that fades in from a few pixels higher. */
function FadeDown({ children, style, role }: { children: ReactNode; style: CSSProperties; role?: string }) {
  return (
    <motion.div
      style={style}
      role={role}
      initial={{ opacity: 0, y: -4 }}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0, y: -4 }}
      transition={{ duration: 0.18, ease: "easeOut" }}
    >
      {children}
    </motion.div>
  );
}

function FolderIcon() {
  return (
    <svg
      width={18}
      height={18}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />
    </svg>
  );
}

function BranchIcon() {
  return (
    <svg
      width={17}
      height={17}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <circle cx={6} cy={5} r={2.2} />
      <circle cx={6} cy={19} r={2.2} />
      <circle cx={18} cy={7} r={2.2} />
      <path d="M6 7.2v9.6" />
      <path d="M18 9.2c0 5-6 4-11 7.6" />
    </svg>
  );
}

function ArrowIcon() {
  return (
    <svg
      width={10}
      height={10}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d="M7 17L17 7M9 7h8v8" />
    </svg>
  );
}

const disabledStyle = (opacity: number): CSSProperties => ({ opacity, cursor: "default" });

const gradient = "linear-gradient(135deg, var(--lane-3), var(--lane-1))";
const mono = "ui-monospace, monospace";

const screenStyle: CSSProperties = {
  position: "relative",
  height: "100%",
  overflow: "hidden",
  background: "var(--surface-0)",
};

const blobStyle: CSSProperties = {
  position: "absolute",
  borderRadius: "50%",
  pointerEvents: "none",
};

const scrollStyle: CSSProperties = { position: "relative", height: "100%", overflowY: "auto" };

const centreStyle: CSSProperties = {
  minHeight: "100%",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  padding: "48px 40px",
};

const rowStyle: CSSProperties = {
  width: "100%",
  maxWidth: 960,
  display: "flex",
  flexWrap: "wrap",
  alignItems: "center",
  justifyContent: "center",
  gap: 56,
};

const mainColumnStyle: CSSProperties = { flex: "1 1 420px", maxWidth: 460 };

const titleLineStyle: CSSProperties = { display: "flex", alignItems: "center", gap: 12, marginBottom: 16 };

const titleStyle: CSSProperties = {
  margin: 0,
  fontSize: 28,
  fontWeight: 700,
  letterSpacing: -0.5,
  background: "linear-gradient(135deg, var(--text-primary), var(--text-secondary))",
  WebkitBackgroundClip: "text",
  backgroundClip: "text",
  WebkitTextFillColor: "transparent",
  color: "transparent",
};

const introStyle: CSSProperties = {
  margin: "0 0 26px",
  maxWidth: 400,
  fontSize: 15,
  lineHeight: 1.55,
  color: "var(--text-secondary)",
};

const bigButtonRowStyle: CSSProperties = { display: "flex", flexWrap: "wrap", gap: 10 };

const bigButtonStyle: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  gap: 8,
  padding: "12px 20px",
  borderRadius: 12,
  fontSize: 14.5,
  fontWeight: 600,
  cursor: "pointer",
};

const browseButtonStyle: CSSProperties = {
  border: "none",
  color: "white",
  background: gradient,
  boxShadow: "0 8px 24px color-mix(in srgb, var(--lane-1) 40%, transparent)",
};

const cloneToggleStyle: CSSProperties = {
  border: "1px solid var(--border-strong)",
  color: "var(--text-primary)",
};

const fieldRowStyle: CSSProperties = { display: "flex", gap: 8 };

const fieldBase: CSSProperties = {
  flex: 1,
  minWidth: 0,
  padding: "9px 12px",
  fontSize: 13,
  borderRadius: 8,
  border: "1px solid var(--border)",
  background: "var(--surface-1)",
  color: "var(--text-primary)",
};

const cloneFieldStyle: CSSProperties = { ...fieldBase, fontFamily: mono };

const pathFieldStyle: CSSProperties = { ...fieldBase, fontFamily: "inherit" };

const smallGradientButtonStyle: CSSProperties = {
  padding: "9px 16px",
  borderRadius: 8,
  border: "none",
  background: gradient,
  color: "white",
  fontSize: 13,
  fontWeight: 600,
  cursor: "pointer",
};

const plainButtonStyle: CSSProperties = {
  padding: "9px 16px",
  borderRadius: 8,
  border: "1px solid var(--border)",
  background: "var(--surface-1)",
  color: "var(--text-primary)",
  fontSize: 13,
  cursor: "pointer",
};

const noteStyle: CSSProperties = { margin: "8px 0 0", fontSize: 11.5, color: "var(--text-muted)" };

const linkStyle: CSSProperties = {
  display: "inline-block",
  marginTop: 12,
  padding: 0,
  border: "none",
  background: "none",
  color: "var(--text-muted)",
  fontSize: 12.5,
  textDecoration: "underline",
  cursor: "pointer",
};

const offerStyle: CSSProperties = {
  marginTop: 16,
  padding: "14px 16px",
  borderRadius: 10,
  background: "var(--surface-1)",
  border: "1px solid var(--border)",
};

const offerTitleStyle: CSSProperties = { fontSize: 13, fontWeight: 600 };

const offerPathStyle: CSSProperties = {
  marginTop: 4,
  fontSize: 11.5,
  fontFamily: mono,
  color: "var(--text-muted)",
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
};

const offerTextStyle: CSSProperties = { margin: "10px 0", fontSize: 12.5, color: "var(--text-secondary)" };

const remoteFieldStyle: CSSProperties = {
  ...fieldBase,
  width: "100%",
  fontFamily: mono,
  background: "var(--surface-0)",
};

const offerButtonsStyle: CSSProperties = { display: "flex", gap: 8, marginTop: 10 };

const cancelButtonStyle: CSSProperties = {
  padding: "9px 16px",
  borderRadius: 8,
  border: "1px solid var(--border)",
  background: "none",
  color: "var(--text-muted)",
  fontSize: 13,
  cursor: "pointer",
};

const errorStyle: CSSProperties = {
  marginTop: 16,
  padding: "10px 14px",
  borderRadius: 8,
  fontSize: 13,
  color: "var(--danger)",
  background: "color-mix(in srgb, var(--danger) 12%, transparent)",
  border: "1px solid color-mix(in srgb, var(--danger) 35%, transparent)",
  whiteSpace: "pre-wrap",
  overflowWrap: "anywhere",
};

const featureListStyle: CSSProperties = {
  listStyle: "none",
  margin: "30px 0 0",
  padding: 0,
  display: "flex",
  flexDirection: "column",
  gap: 9,
};

const featureStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 10,
  fontSize: 12.5,
  color: "var(--text-secondary)",
};

const featureDotStyle: CSSProperties = { width: 6, height: 6, borderRadius: "50%", flexShrink: 0 };

const localNoteStyle: CSSProperties = { margin: "24px 0 0", fontSize: 11.5, color: "var(--text-muted)" };

const productLinkStyle: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  gap: 4,
  marginTop: 10,
  padding: 0,
  border: "none",
  background: "none",
  color: "var(--lane-1)",
  fontSize: 11.5,
  fontWeight: 500,
  cursor: "pointer",
};

const pictureStyle: CSSProperties = { width: 260, height: 380, flexShrink: 0 };
