// Asks for the author name and e-mail address git needs before it can commit, and saves them in the user's
// global git configuration. The frame shows it while the open repository's identity lacks either and checks
// again after a save, which hides the card. `useIdentityCard` holds the values and the save; the card draws them.
import type { CSSProperties, KeyboardEvent } from "react";
import { useIdentityCard, type IdentityCardOptions } from "./useIdentityCard";

/** The card's properties are its hook's options. */
export type IdentityCardProps = IdentityCardOptions;

export function IdentityCard(props: IdentityCardProps) {
  const card = useIdentityCard(props);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    card.save();
  };

  return (
    <section style={cardStyle} aria-label="git identity">
      <div style={titleStyle}>git needs to know who you are</div>
      <p style={textStyle}>
        every commit is attributed to a name and email. set them once, for every repo on this machine.
      </p>
      <div style={fieldsStyle}>
        <input
          type="text"
          aria-label="name"
          style={fieldStyle}
          placeholder="your name"
          value={card.name}
          onChange={(event) => card.setName(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <input
          type="email"
          aria-label="email"
          style={fieldStyle}
          placeholder="you@example.com"
          value={card.email}
          spellCheck={false}
          onChange={(event) => card.setEmail(event.target.value)}
          onKeyDown={onKeyDown}
        />
      </div>
      {card.error !== null && (
        <div role="alert" style={errorStyle}>
          {card.error}
        </div>
      )}
      <button
        type="button"
        style={{ ...buttonStyle, ...(card.canSave ? null : disabledStyle) }}
        disabled={!card.canSave}
        onClick={card.save}
      >
        {card.saving ? "saving…" : "save & continue"}
      </button>
    </section>
  );
}

const cardStyle: CSSProperties = {
  padding: 16,
  borderRadius: 10,
  border: "1px solid var(--border)",
  background: "var(--surface-1)",
  marginBottom: 16,
};

const titleStyle: CSSProperties = { fontSize: 13, fontWeight: 600, marginBottom: 4 };

const textStyle: CSSProperties = {
  margin: "0 0 12px",
  fontSize: 12.5,
  color: "var(--text-secondary)",
  lineHeight: 1.5,
};

const fieldsStyle: CSSProperties = { display: "flex", gap: 8, marginBottom: 8 };

const fieldStyle: CSSProperties = {
  flex: 1,
  minWidth: 0,
  padding: "8px 10px",
  borderRadius: 8,
  border: "1px solid var(--border)",
  background: "var(--surface-0)",
  color: "var(--text-primary)",
  fontSize: 13,
  fontFamily: "inherit",
};

const errorStyle: CSSProperties = {
  color: "var(--danger)",
  fontSize: 12,
  marginBottom: 8,
  whiteSpace: "pre-wrap",
  overflowWrap: "anywhere",
};

const buttonStyle: CSSProperties = {
  padding: "8px 16px",
  borderRadius: 8,
  border: "none",
  color: "white",
  fontSize: 13,
  fontWeight: 600,
  background: "linear-gradient(135deg, var(--lane-3), var(--lane-1))",
  cursor: "pointer",
};

const disabledStyle: CSSProperties = { opacity: 0.6, cursor: "default" };
