// The commands sidebar: pull, push and stash, and below them the button that opens the commit tab. The frame
// runs what the buttons ask; the sidebar only shows which action runs and, in learning mode, a short hint for
// the button under the pointer.
import { motion } from "motion/react";
import { useState, type CSSProperties, type ReactNode } from "react";
import type { BusyAction } from "../explain/catalogue";

export type SidebarCommandKey = "pull" | "push" | "stash";
type HoverKey = SidebarCommandKey | "commit";

export interface CommandsSidebarProps {
  onRun: (key: SidebarCommandKey) => void;
  onOpenCommit: () => void;
  /** The commit tab is the active tab. */
  commitOpen: boolean;
  busy: BusyAction | null;
  learningMode: boolean;
}

interface SidebarCommand<K extends HoverKey> {
  key: K;
  label: string;
  icon: ReactNode;
  hint: string;
  color: string;
  tourAnchor: string;
}

export const SIDEBAR_WIDTH = 208;
const HINT_WIDTH = 180;
const ICON_SIZE = 28;
const SPINNER_SIZE = 15;
const SPINNER_TURN_S = 0.8;

function LineIcon({ children }: { children: ReactNode }) {
  return (
    <svg
      width={16}
      height={16}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

export const sidebarCommands: ReadonlyArray<SidebarCommand<SidebarCommandKey>> = [
  {
    key: "pull",
    label: "pull",
    // An arrow pointing down onto a line.
    icon: (
      <LineIcon>
        <path d="M12 4v11" />
        <path d="M7 10l5 5 5-5" />
        <path d="M5 20h14" />
      </LineIcon>
    ),
    hint: "downloads new commits from the remote and merges them into your branch.",
    color: "var(--lane-1)",
    tourAnchor: "command-pull",
  },
  {
    key: "push",
    label: "push",
    // An arrow pointing up from a line.
    icon: (
      <LineIcon>
        <path d="M12 16V4" />
        <path d="M7 9l5-5 5 5" />
        <path d="M5 20h14" />
      </LineIcon>
    ),
    hint: "uploads your commits so the remote matches your branch.",
    color: "var(--lane-2)",
    tourAnchor: "command-push",
  },
  {
    key: "stash",
    label: "stash",
    // A lidded box with a handle slot.
    icon: (
      <LineIcon>
        <rect x="3" y="4" width="18" height="5" rx="1" />
        <path d="M5 9v10a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1V9" />
        <path d="M10 13h4" />
      </LineIcon>
    ),
    hint: "sets uncommitted changes aside so your working directory is clean.",
    color: "var(--lane-4)",
    tourAnchor: "command-stash",
  },
];

export const commitCommand: SidebarCommand<"commit"> = {
  key: "commit",
  label: "commit",
  // A small circle with a short line on each side.
  icon: (
    <LineIcon>
      <circle cx="12" cy="12" r="3" />
      <path d="M3 12h6" />
      <path d="M15 12h6" />
    </LineIcon>
  ),
  hint: "review what changed and save the ones you choose as a new point in history.",
  color: "var(--lane-3)",
  tourAnchor: "commit-button",
};

export function CommandsSidebar({ onRun, onOpenCommit, commitOpen, busy, learningMode }: CommandsSidebarProps) {
  const [hovered, setHovered] = useState<HoverKey | null>(null);
  const running = busy !== null;

  const holder = (key: HoverKey, tourAnchor: string, hint: string, button: ReactNode) => (
    <div
      key={key}
      data-tour={tourAnchor}
      style={holderStyle}
      // Pointer events reach the holder over a disabled button too, so its hint still shows.
      onPointerEnter={() => setHovered(key)}
      onPointerLeave={() => setHovered(null)}
      onMouseEnter={() => setHovered(key)}
      onMouseLeave={() => setHovered(null)}
    >
      {button}
      {learningMode && hovered === key && <HintBubble text={hint} />}
    </div>
  );

  return (
    <nav style={columnStyle} aria-label="commands">
      <div style={titleStyle}>commands</div>
      {sidebarCommands.map((command) => {
        const active = busy === command.key;
        return holder(
          command.key,
          command.tourAnchor,
          command.hint,
          <CommandButton
            label={command.label}
            icon={command.icon}
            color={command.color}
            active={active}
            spinning={active}
            running={running}
            dimmed={running && !active}
            spacing={{ marginBottom: 8 }}
            onPress={() => onRun(command.key)}
          />,
        );
      })}
      {holder(
        commitCommand.key,
        commitCommand.tourAnchor,
        commitCommand.hint,
        <CommandButton
          label={commitCommand.label}
          icon={commitCommand.icon}
          color={commitCommand.color}
          active={commitOpen || busy === "commit"}
          spinning={busy === "commit"}
          running={running}
          dimmed={running && busy !== "commit"}
          spacing={{ marginTop: 4 }}
          onPress={onOpenCommit}
        />,
      )}
    </nav>
  );
}

interface CommandButtonProps {
  label: string;
  icon: ReactNode;
  color: string;
  /** The button's active look. */
  active: boolean;
  /** Its own action runs: the spinner replaces the icon. */
  spinning: boolean;
  /** Some action runs: the button cannot be pressed. */
  running: boolean;
  dimmed: boolean;
  spacing: CSSProperties;
  onPress: () => void;
}

function CommandButton({
  label,
  icon,
  color,
  active,
  spinning,
  running,
  dimmed,
  spacing,
  onPress,
}: CommandButtonProps) {
  const look: CSSProperties = active
    ? {
        border: `1px solid color-mix(in srgb, ${color} 45%, transparent)`,
        background: `color-mix(in srgb, ${color} 8%, var(--surface-1))`,
        boxShadow: "var(--shadow-sm)",
      }
    : { border: "1px solid var(--border)", background: "var(--surface-0)", boxShadow: "none" };
  return (
    <motion.button
      type="button"
      disabled={running}
      aria-busy={spinning || undefined}
      onClick={onPress}
      whileHover={running ? undefined : { y: -1 }}
      whileTap={running ? undefined : { scale: 0.98 }}
      style={{
        ...buttonStyle,
        ...look,
        ...spacing,
        opacity: dimmed ? 0.4 : 1,
        cursor: running ? "default" : "pointer",
      }}
    >
      <CommandIcon color={color} active={active} busy={spinning} dimmed={running} content={icon} />
      <span>{label}</span>
    </motion.button>
  );
}

interface CommandIconProps {
  color: string;
  active: boolean;
  /** Its own action runs. */
  busy: boolean;
  /** Some action runs: the tint is fainter. */
  dimmed: boolean;
  content: ReactNode;
}

export function CommandIcon({ color, active, busy, dimmed, content }: CommandIconProps) {
  const look: CSSProperties = active
    ? {
        color: "white",
        background: `linear-gradient(135deg, ${color}, color-mix(in srgb, ${color} 70%, black))`,
        boxShadow: `0 3px 10px color-mix(in srgb, ${color} 45%, transparent)`,
      }
    : {
        color,
        background: `color-mix(in srgb, ${color} ${dimmed ? 6 : 12}%, var(--surface-1))`,
        boxShadow: "none",
      };
  return (
    <span style={{ ...iconStyle, ...look }} data-active={active ? "true" : undefined}>
      {busy ? <Spinner /> : content}
    </span>
  );
}

/** A ring turning without end, whatever the user's motion preference: it says that something runs. */
export function Spinner() {
  return (
    <motion.span
      aria-hidden="true"
      data-spinner="true"
      style={spinnerStyle}
      animate={{ rotate: 360 }}
      transition={{ duration: SPINNER_TURN_S, ease: "linear", repeat: Infinity }}
    />
  );
}

export function HintBubble({ text }: { text: string }) {
  return (
    <motion.div
      role="tooltip"
      style={hintStyle}
      initial={{ opacity: 0, x: -4 }}
      animate={{ opacity: 1, x: 0 }}
      transition={{ duration: 0.12 }}
    >
      {text}
    </motion.div>
  );
}

const columnStyle: CSSProperties = {
  width: SIDEBAR_WIDTH,
  flexShrink: 0,
  boxSizing: "border-box",
  padding: 16,
  borderRight: "1px solid var(--border)",
  background: "var(--surface-1)",
};

const titleStyle: CSSProperties = {
  fontSize: 11,
  textTransform: "uppercase",
  letterSpacing: 0.8,
  color: "var(--text-muted)",
  fontWeight: 600,
  marginBottom: 12,
};

const holderStyle: CSSProperties = { position: "relative" };

const buttonStyle: CSSProperties = {
  width: "100%",
  display: "flex",
  alignItems: "center",
  justifyContent: "flex-start",
  gap: 10,
  padding: "8px 10px",
  borderRadius: 10,
  color: "var(--text-primary)",
  fontSize: 13.5,
  fontWeight: 500,
  textAlign: "left",
  transition: "background 0.15s, opacity 0.15s, border-color 0.15s",
};

const iconStyle: CSSProperties = {
  width: ICON_SIZE,
  height: ICON_SIZE,
  borderRadius: 8,
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  flexShrink: 0,
  transition: "background 0.15s, box-shadow 0.15s, color 0.15s",
};

const spinnerStyle: CSSProperties = {
  display: "block",
  width: SPINNER_SIZE,
  height: SPINNER_SIZE,
  boxSizing: "border-box",
  borderRadius: "50%",
  border: "2px solid color-mix(in srgb, currentColor 25%, transparent)",
  borderTopColor: "currentColor",
};

const hintStyle: CSSProperties = {
  position: "absolute",
  left: "calc(100% + 8px)",
  top: 0,
  width: HINT_WIDTH,
  boxSizing: "border-box",
  padding: "8px 10px",
  borderRadius: 8,
  background: "var(--surface-2)",
  border: "1px solid var(--border)",
  boxShadow: "var(--shadow-lg)",
  color: "var(--text-secondary)",
  fontSize: 12,
  fontWeight: 400,
  lineHeight: 1.4,
  zIndex: 20,
  pointerEvents: "none",
};
