// The version badge beside the logo: the running version (with a "beta" chip before 1.0), and the way to the
// updater. A click checks for a newer version, or shows the update dialog again when one is already known.
import { useEffect, useRef, useState, type CSSProperties } from "react";
import { getAppVersion } from "../../bridge/services";
import { keyframesAt, useSteppedLoop, type SteppedLoop } from "../../views/shared/steppedLoop";
import { useLoopingMotion } from "../../views/shared/useLoopingMotion";
import { AlertIcon, CheckIcon } from "./icons";

export interface VersionBadgeProps {
  /** A newer version is known. */
  hasUpdate: boolean;
  /** A manual check runs. */
  checking: boolean;
  /** A manual check has just found nothing new. */
  upToDateFlash: boolean;
  /** Why the last manual check failed. */
  error: string | null;
  /** Whether this build has an update feed to check (false once a check found none). */
  feedSet?: boolean;
  onCheck: () => void;
  onReopen: () => void;
}

/** The badge's hover text in a build without an update feed, where it offers no check. */
export const NO_UPDATES_TEXT = "updates aren't set up in this build, so there's nothing to check.";

/** The badge's hover text, the first that holds. */
export function versionBadgeTitle(
  version: string,
  props: Pick<VersionBadgeProps, "hasUpdate" | "upToDateFlash" | "error">,
) {
  if (props.hasUpdate) return `quarvel ${version} - update available, click to view`;
  if (props.upToDateFlash) return "you're up to date";
  if (props.error) return `check failed: ${props.error}`;
  return "click to check for updates";
}

export function VersionBadge(props: VersionBadgeProps) {
  const { hasUpdate, checking, upToDateFlash } = props;
  const [version, setVersion] = useState<string | null>(null);
  const [hovered, setHovered] = useState(false);

  useEffect(() => {
    let live = true;
    getAppVersion().then(
      (answer) => {
        if (live && typeof answer === "string") setVersion(answer);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  if (version === null) return null;
  const beta = version.startsWith("0.");
  if (props.feedSet === false && !hasUpdate) {
    // Nothing to check: the version alone, not a button.
    return (
      <span style={wrapStyle}>
        <span title={NO_UPDATES_TEXT} style={{ ...buttonStyle, ...quietLook, cursor: "default" }}>
          <span>v{version}</span>
          {beta && (
            <span className="version-beta" style={betaStyle}>
              beta
            </span>
          )}
        </span>
      </span>
    );
  }
  const errorShown = !hasUpdate && typeof props.error === "string" && props.error !== "";
  const look: CSSProperties = hasUpdate
    ? {
        border: "1px solid var(--lane-4)",
        background: "color-mix(in srgb, var(--lane-4) 14%, var(--surface-1))",
        color: "var(--lane-4)",
      }
    : { ...quietLook, background: hovered ? "var(--surface-2)" : "none" };

  return (
    <span style={wrapStyle}>
      <button
        type="button"
        disabled={checking}
        title={versionBadgeTitle(version, { hasUpdate, upToDateFlash, error: errorShown ? props.error : null })}
        style={{ ...buttonStyle, ...look, opacity: checking ? 0.5 : 1, cursor: checking ? "default" : "pointer" }}
        onMouseEnter={() => setHovered(true)}
        onMouseLeave={() => setHovered(false)}
        onClick={() => (hasUpdate ? props.onReopen() : props.onCheck())}
      >
        <span>v{version}</span>
        {beta && (
          <span className="version-beta" style={betaStyle}>
            beta
          </span>
        )}
        {upToDateFlash && <CheckIcon />}
        {errorShown && <AlertIcon />}
      </button>
      {hasUpdate && !checking && <UpdateDot />}
    </span>
  );
}

/** The dot's beat: scale 1 to 1.35 and back while its opacity goes 1 to 0.55 and back, twenty samples a second. */
const DOT_LOOP: SteppedLoop = {
  periodMs: 1600,
  stepMs: 50,
  frame: (phase) => ({
    transform: `scale(${keyframesAt(phase, [1, 1.35, 1]).toFixed(3)})`,
    opacity: keyframesAt(phase, [1, 0.55, 1]).toFixed(3),
  }),
};
const DOT_STILL = { transform: "scale(1)", opacity: "1" };

/** The beating dot that says a newer version is known; it stands still whenever the page's loops rest. */
function UpdateDot() {
  const ref = useRef<HTMLSpanElement>(null);
  useSteppedLoop(ref, useLoopingMotion(), DOT_LOOP, DOT_STILL);
  return <span ref={ref} data-testid="update-dot" aria-hidden="true" style={dotStyle} />;
}

const quietLook: CSSProperties = {
  border: "1px solid var(--border)",
  background: "none",
  color: "var(--text-muted)",
};

const wrapStyle: CSSProperties = { position: "relative", display: "inline-flex" };

const buttonStyle: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  gap: 5,
  borderRadius: 999,
  padding: "2px 9px",
  fontSize: 11,
  fontWeight: 600,
  transition: "background 0.15s, border-color 0.15s, color 0.15s",
};

const betaStyle: CSSProperties = {
  fontSize: 9.5,
  fontWeight: 700,
  letterSpacing: 0.4,
  textTransform: "uppercase",
  color: "var(--lane-5)",
  background: "color-mix(in srgb, var(--lane-5) 16%, var(--surface-1))",
  border: "1px solid color-mix(in srgb, var(--lane-5) 40%, transparent)",
  borderRadius: 999,
  padding: "1px 5px",
};

const dotStyle: CSSProperties = {
  position: "absolute",
  top: -2,
  right: -2,
  width: 8,
  height: 8,
  borderRadius: "50%",
  background: "var(--lane-4)",
  boxShadow: "0 0 6px 1px color-mix(in srgb, var(--lane-4) 55%, transparent)",
  pointerEvents: "none",
};
