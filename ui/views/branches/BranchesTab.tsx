// The branches tab: the local branches (a click switches), a box that creates a branch from a chosen start point,
// and two pickers that start a merge into the current branch or a rebase of it onto another one. It keeps no
// repository state and runs no command: every choice goes to the frame's callbacks.
//
// Repositories can have thousands of branches. The list draws only the rows in its scroll area plus a margin
// (every row has the same height), each row is a pure component, and one delegated handler on the list serves
// every row. The list and the selects are memoised components, so typing a name redraws neither, and a select
// holds its thousands of options only while the user is choosing from it.
import { motion } from "motion/react";
import {
  memo,
  useCallback,
  useMemo,
  useState,
  type ChangeEvent,
  type CSSProperties,
  type KeyboardEvent,
  type MouseEvent,
  type UIEvent,
} from "react";
import { flushSync } from "react-dom";
import type { BranchInfo } from "../../commands/records";
import { tabHeadingStyle, tabIntroStyle, tabStyle } from "../shared/tabStyles";
import { trimWhiteSpace, validateBranchName } from "./validateBranchName";

export interface BranchesTabProps {
  /** The local branches in the order git lists them. */
  branches: BranchInfo[];
  onSwitch: (name: string) => void;
  onCreate: (name: string, startPoint: string) => void;
  /** An action runs: rows, the name input, the start-point select and the create button are disabled. */
  busy: boolean;
  onPickMergeTarget: (target: string) => void;
  onPickRebaseTarget: (target: string) => void;
  mergeBusy: boolean;
  rebaseBusy: boolean;
  /** The guided tour is showing: the pickers are drawn even without another branch. */
  touring: boolean;
}

export const BRANCH_ROW_HEIGHT = 41;
export const BRANCH_VISIBLE_ROWS = 5;

const NO_OTHER_BRANCHES = "no other branches yet";

/** What the tab reads from the branch list; worked out once per list, not per keystroke. */
interface BranchSummary {
  /** The branch marked current, or the first one while HEAD is detached, or the empty text. */
  currentName: string;
  /** The branches not marked current, in list order. */
  others: string[];
  otherSet: ReadonlySet<string>;
}

function summarise(branches: BranchInfo[]): BranchSummary {
  const current = branches.find((branch) => branch.isCurrent) ?? branches[0];
  const others = branches.filter((branch) => !branch.isCurrent).map((branch) => branch.name);
  return { currentName: current?.name ?? "", others, otherSet: new Set(others) };
}

/** A picker's choice while it still names another branch, else the first other branch, else the empty text. */
function effectiveTarget(choice: string, summary: BranchSummary): string {
  if (summary.otherSet.has(choice)) return choice;
  return summary.others[0] ?? "";
}

export function BranchesTab({
  branches,
  onSwitch,
  onCreate,
  busy,
  onPickMergeTarget,
  onPickRebaseTarget,
  mergeBusy,
  rebaseBusy,
  touring,
}: BranchesTabProps) {
  const summary = useMemo(() => summarise(branches), [branches]);
  const { currentName, others } = summary;

  const [nameInput, setNameInput] = useState("");
  const [startChoice, setStartChoice] = useState(currentName);
  const [startTouched, setStartTouched] = useState(false);
  const [mergeChoice, setMergeChoice] = useState(others[0] ?? "");
  const [rebaseChoice, setRebaseChoice] = useState(others[0] ?? "");

  const startPoint = startTouched ? startChoice : currentName;
  const mergeTarget = effectiveTarget(mergeChoice, summary);
  const rebaseTarget = effectiveTarget(rebaseChoice, summary);

  const name = trimWhiteSpace(nameInput);
  const nameMessage = name === "" ? null : validateBranchName(name);
  const canCreate = !busy && name !== "" && nameMessage === null;

  const create = () => {
    if (!canCreate) return;
    onCreate(name, startPoint);
    setNameInput("");
    setStartTouched(false);
  };

  const onNameKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    create();
  };

  const onStartChange = useCallback((name: string) => {
    setStartChoice(name);
    setStartTouched(true);
  }, []);

  const startOptions = useMemo(
    () =>
      branches.map((branch) => ({
        value: branch.name,
        label: branch.isCurrent ? `${branch.name} (current)` : branch.name,
      })),
    [branches],
  );
  // The select holds its whole list only while in use; a width of its own keeps it from growing when it opens.
  const startStyle = useMemo(() => {
    const longest = startOptions.reduce((most, option) => Math.max(most, option.label.length), 0);
    return { ...startSelectStyle, width: `calc(${longest}ch + 60px)` };
  }, [startOptions]);
  const otherOptions = useMemo(
    () =>
      others.length === 0
        ? [{ value: "", label: NO_OTHER_BRANCHES }]
        : others.map((other) => ({ value: other, label: other })),
    [others],
  );

  const showPickers = others.length > 0 || touring;
  const noOthers = others.length === 0;

  return (
    <div style={tabStyle} data-tour="branches-tab">
      <div style={tabHeadingStyle}>branches</div>
      <p style={tabIntroStyle}>
        click a branch to switch to it. git blocks the switch (nothing is lost) if you have uncommitted changes that
        would conflict with it.
      </p>

      <BranchList branches={branches} busy={busy} onSwitch={onSwitch} />

      <div style={createBoxStyle}>
        <div style={createTitleStyle}>create a new branch</div>
        <input
          type="text"
          placeholder="new-branch-name"
          aria-invalid={nameMessage !== null}
          value={nameInput}
          disabled={busy}
          onChange={(event) => setNameInput(event.target.value)}
          onKeyDown={onNameKeyDown}
          style={{ ...nameInputStyle, borderColor: nameMessage !== null ? "var(--danger)" : "var(--border)" }}
          spellCheck={false}
          autoComplete="off"
        />
        {nameMessage !== null && (
          <div role="alert" style={nameMessageStyle}>
            {nameMessage}
          </div>
        )}
        <label style={startRowStyle}>
          starting from
          <BranchSelect
            options={startOptions}
            value={startPoint}
            disabled={busy}
            onChoose={onStartChange}
            style={startStyle}
          />
        </label>
        <motion.button
          type="button"
          disabled={!canCreate}
          onClick={create}
          style={canCreate ? createButtonStyle : createButtonDisabledStyle}
          whileHover={canCreate ? { scale: 1.02 } : undefined}
          whileTap={canCreate ? { scale: 0.98 } : undefined}
        >
          create &amp; switch
        </motion.button>
      </div>

      {showPickers && (
        <div style={pickerRowStyle}>
          <Picker
            tour="merge-picker"
            title={`merge into ${currentName}`}
            line={`combines another branch's history into ${currentName}.`}
            options={otherOptions}
            value={mergeTarget}
            selectDisabled={mergeBusy || noOthers}
            onChoose={setMergeChoice}
            buttonLabel="merge"
            buttonDisabled={mergeBusy || mergeTarget === ""}
            buttonStyle={mergeButtonStyle}
            onPick={() => {
              if (mergeTarget !== "") onPickMergeTarget(mergeTarget);
            }}
          />
          <Picker
            tour="rebase-picker"
            title={`rebase ${currentName} onto`}
            line={`replays ${currentName}'s own commits on top of another branch, one at a time.`}
            options={otherOptions}
            value={rebaseTarget}
            selectDisabled={rebaseBusy || noOthers}
            onChoose={setRebaseChoice}
            buttonLabel="rebase"
            buttonDisabled={rebaseBusy || rebaseTarget === ""}
            buttonStyle={rebaseButtonStyle}
            onPick={() => {
              if (rebaseTarget !== "") onPickRebaseTarget(rebaseTarget);
            }}
          />
        </div>
      )}
    </div>
  );
}

/** Rows drawn beyond each end of the scroll area, so a quick scroll shows no gap. */
const LIST_MARGIN_ROWS = 10;

interface BranchListProps {
  branches: BranchInfo[];
  busy: boolean;
  onSwitch: (name: string) => void;
}

/** The scrolling branch list. Only the rows in view (and a margin) are drawn; spacers stand in for the rest. */
const BranchList = memo(function BranchList({ branches, busy, onSwitch }: BranchListProps) {
  const [firstVisible, setFirstVisible] = useState(0);

  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    setFirstVisible(Math.floor(event.currentTarget.scrollTop / BRANCH_ROW_HEIGHT));
  };

  // One handler for every row: the clicked row names its branch in its data attribute.
  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    if (busy) return;
    const row = (event.target as Element).closest<HTMLButtonElement>("button[data-branch]");
    if (row === null || row.disabled || !event.currentTarget.contains(row)) return;
    const name = row.dataset.branch;
    if (name !== undefined) onSwitch(name);
  };

  const start = Math.min(Math.max(firstVisible - LIST_MARGIN_ROWS, 0), branches.length);
  const end = Math.min(firstVisible + BRANCH_VISIBLE_ROWS + LIST_MARGIN_ROWS, branches.length);
  const rows = [];
  for (let index = start; index < end; index++) {
    const branch = branches[index]!;
    rows.push(
      <BranchRow
        key={branch.name}
        name={branch.name}
        isCurrent={branch.isCurrent}
        upstream={branch.upstream}
        upstreamGone={branch.upstreamGone}
        first={index === 0}
        busy={busy}
      />,
    );
  }

  return (
    <div style={listBoxStyle}>
      <div style={listScrollStyle} onScroll={onScroll} onClick={onClick}>
        {start > 0 && <div style={{ height: start * BRANCH_ROW_HEIGHT }} aria-hidden="true" />}
        {rows}
        {end < branches.length && (
          <div style={{ height: (branches.length - end) * BRANCH_ROW_HEIGHT }} aria-hidden="true" />
        )}
      </div>
    </div>
  );
});

interface SelectOption {
  value: string;
  label: string;
}

interface BranchSelectProps {
  label?: string;
  options: readonly SelectOption[];
  value: string;
  disabled: boolean;
  onChoose: (name: string) => void;
  style: CSSProperties;
}

/**
 * A select of branch names, redrawn only when its own props change. Thousands of options make every change of
 * the select (drawing it, disabling it) slow, so while it is not in use it holds only the option it shows; the
 * whole list is put in as soon as it takes the focus, before it opens, and taken out again when it loses it.
 */
const BranchSelect = memo(function BranchSelect({
  label,
  options,
  value,
  disabled,
  onChoose,
  style,
}: BranchSelectProps) {
  const [inUse, setInUse] = useState(false);
  const expand = () => {
    if (!inUse) flushSync(() => setInUse(true));
  };
  const shown = inUse ? options : options.filter((option) => option.value === value);
  return (
    <select
      aria-label={label}
      value={value}
      disabled={disabled}
      onFocus={expand}
      onMouseDown={expand}
      onKeyDown={expand}
      onBlur={() => setInUse(false)}
      onChange={(event: ChangeEvent<HTMLSelectElement>) => onChoose(event.target.value)}
      style={style}
    >
      {shown.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
});

interface BranchRowProps {
  name: string;
  isCurrent: boolean;
  upstream: string | null;
  /** The upstream was deleted on the remote (and pruned here): nothing to be in sync with. */
  upstreamGone: boolean;
  first: boolean;
  busy: boolean;
}

/** One branch; its clicks are handled by the list. */
const BranchRow = memo(function BranchRow({ name, isCurrent, upstream, upstreamGone, first, busy }: BranchRowProps) {
  return (
    <button
      type="button"
      data-branch={name}
      disabled={isCurrent || busy}
      aria-current={isCurrent ? "true" : undefined}
      style={rowStyles[isCurrent ? "current" : busy ? "busy" : "other"][first ? 0 : 1]}
    >
      <span style={isCurrent ? currentDotStyle : otherDotStyle} aria-hidden="true" />
      <span style={isCurrent ? currentNameStyle : otherNameStyle}>{name}</span>
      {isCurrent && <span style={currentPillStyle}>current</span>}
      {upstream !== null && upstream !== "" && (
        <span
          style={upstreamStyle}
          title={upstreamGone ? `${upstream} no longer exists on the remote: it was deleted there` : undefined}
        >
          tracks {upstream}
          {upstreamGone && " (gone from the remote)"}
        </span>
      )}
    </button>
  );
});

interface PickerProps {
  tour: string;
  title: string;
  line: string;
  options: readonly SelectOption[];
  value: string;
  selectDisabled: boolean;
  onChoose: (name: string) => void;
  buttonLabel: string;
  buttonDisabled: boolean;
  buttonStyle: CSSProperties;
  onPick: () => void;
}

function Picker(props: PickerProps) {
  const { buttonDisabled } = props;
  return (
    <section style={pickerStyle} data-tour={props.tour}>
      <div style={pickerTitleStyle}>{props.title}</div>
      <div style={pickerLineStyle}>{props.line}</div>
      <div style={pickerControlsStyle}>
        <BranchSelect
          label={props.title}
          options={props.options}
          value={props.value}
          disabled={props.selectDisabled}
          onChoose={props.onChoose}
          style={pickerSelectStyle}
        />
        <button
          type="button"
          disabled={buttonDisabled}
          onClick={props.onPick}
          style={{
            ...props.buttonStyle,
            opacity: buttonDisabled ? 0.5 : 1,
            cursor: buttonDisabled ? "default" : "pointer",
          }}
        >
          {props.buttonLabel}
        </button>
      </div>
    </section>
  );
}

const MONO = "ui-monospace, monospace";

const listBoxStyle: CSSProperties = {
  borderRadius: 10,
  border: "1px solid var(--border)",
  overflow: "hidden",
  marginBottom: 20,
};

const listScrollStyle: CSSProperties = {
  maxHeight: BRANCH_ROW_HEIGHT * BRANCH_VISIBLE_ROWS,
  overflowY: "auto",
};

const rowBaseStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 10,
  width: "100%",
  textAlign: "left",
  padding: "10px 14px",
  border: "none",
  background: "var(--surface-0)",
  color: "var(--text-primary)",
  cursor: "pointer",
  // Every row has the same height, so the list can tell which rows are in view from its scroll offset.
  height: BRANCH_ROW_HEIGHT,
  flexShrink: 0,
};

function rowVariants(style: CSSProperties): [CSSProperties, CSSProperties] {
  return [style, { ...style, borderTop: "1px solid var(--border)" }];
}

/** Row looks by role (current, another while busy, another) and by place (first, below another). */
const rowStyles: Record<"current" | "busy" | "other", [CSSProperties, CSSProperties]> = {
  current: rowVariants({
    ...rowBaseStyle,
    background: "color-mix(in srgb, var(--lane-1) 10%, var(--surface-1))",
    cursor: "default",
  }),
  busy: rowVariants({ ...rowBaseStyle, opacity: 0.5, cursor: "default" }),
  other: rowVariants(rowBaseStyle),
};

const dotBaseStyle: CSSProperties = { width: 8, height: 8, borderRadius: "50%", flexShrink: 0 };

const currentDotStyle: CSSProperties = {
  ...dotBaseStyle,
  background: "var(--lane-1)",
  boxShadow: "0 0 6px 1px color-mix(in srgb, var(--lane-1) 55%, transparent)",
};

const otherDotStyle: CSSProperties = { ...dotBaseStyle, background: "var(--text-muted)" };

const nameBaseStyle: CSSProperties = {
  fontFamily: MONO,
  fontSize: 13.5,
  color: "var(--text-primary)",
  overflow: "hidden",
  textOverflow: "ellipsis",
  whiteSpace: "nowrap",
  minWidth: 0,
};

const currentNameStyle: CSSProperties = { ...nameBaseStyle, fontWeight: 600 };
const otherNameStyle: CSSProperties = { ...nameBaseStyle, fontWeight: 500 };

const currentPillStyle: CSSProperties = {
  fontSize: 10,
  fontWeight: 700,
  color: "var(--lane-1)",
  background: "color-mix(in srgb, var(--lane-1) 16%, var(--surface-1))",
  border: "1px solid color-mix(in srgb, var(--lane-1) 40%, transparent)",
  borderRadius: 999,
  padding: "1px 7px",
  flexShrink: 0,
};

const upstreamStyle: CSSProperties = {
  marginLeft: "auto",
  fontSize: 11,
  color: "var(--text-muted)",
  whiteSpace: "nowrap",
  flexShrink: 0,
};

const createBoxStyle: CSSProperties = {
  borderRadius: 10,
  border: "1px solid var(--border)",
  padding: 14,
  background: "var(--surface-1)",
};

const createTitleStyle: CSSProperties = { fontSize: 12.5, fontWeight: 600, marginBottom: 10 };

const nameInputStyle: CSSProperties = {
  display: "block",
  width: "100%",
  fontFamily: MONO,
  fontSize: 13,
  padding: "8px 10px",
  borderRadius: 8,
  borderWidth: 1,
  borderStyle: "solid",
  background: "var(--surface-0)",
  color: "var(--text-primary)",
  marginBottom: 10,
  outline: "none",
};

const nameMessageStyle: CSSProperties = {
  fontSize: 11.5,
  color: "var(--danger)",
  marginTop: -2,
  marginBottom: 10,
};

const startRowStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 8,
  fontSize: 12.5,
  color: "var(--text-secondary)",
  marginBottom: 12,
};

const selectBaseStyle: CSSProperties = {
  fontFamily: MONO,
  fontSize: 12.5,
  background: "var(--surface-0)",
  color: "var(--text-primary)",
  border: "1px solid var(--border)",
  minWidth: 0,
};

const startSelectStyle: CSSProperties = { ...selectBaseStyle, padding: "6px 8px", borderRadius: 6, maxWidth: "100%" };

const createButtonStyle: CSSProperties = {
  padding: "8px 16px",
  borderRadius: 8,
  border: "none",
  background: "linear-gradient(135deg, var(--lane-3), var(--lane-1))",
  color: "#fff",
  fontSize: 13,
  fontWeight: 600,
  cursor: "pointer",
};

const createButtonDisabledStyle: CSSProperties = { ...createButtonStyle, opacity: 0.5, cursor: "default" };

const pickerRowStyle: CSSProperties = { display: "flex", flexWrap: "wrap", gap: 12, marginTop: 12 };

const pickerStyle: CSSProperties = {
  flex: "1 1 220px",
  minWidth: 0,
  borderRadius: 10,
  border: "1px solid var(--border)",
  padding: 14,
  background: "var(--surface-1)",
};

const pickerTitleStyle: CSSProperties = { fontSize: 12.5, fontWeight: 600, marginBottom: 4 };

const pickerLineStyle: CSSProperties = {
  fontSize: 11.5,
  lineHeight: 1.4,
  color: "var(--text-muted)",
  marginBottom: 10,
};

const pickerControlsStyle: CSSProperties = { display: "flex", gap: 8, alignItems: "center" };

const pickerSelectStyle: CSSProperties = {
  ...selectBaseStyle,
  // Sized by the box, not by its options, which come and go.
  flex: "1 1 0",
  padding: "8px 10px",
  borderRadius: 8,
};

const pickerButtonBaseStyle: CSSProperties = {
  padding: "8px 14px",
  borderRadius: 8,
  fontSize: 12.5,
  fontWeight: 600,
  whiteSpace: "nowrap",
};

const mergeButtonStyle: CSSProperties = {
  ...pickerButtonBaseStyle,
  border: "none",
  background: "linear-gradient(135deg, var(--lane-3), var(--lane-1))",
  color: "#fff",
};

const rebaseButtonStyle: CSSProperties = {
  ...pickerButtonBaseStyle,
  color: "var(--lane-4)",
  background: "color-mix(in srgb, var(--lane-4) 12%, var(--surface-1))",
  border: "1px solid color-mix(in srgb, var(--lane-4) 55%, transparent)",
};
