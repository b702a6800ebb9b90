// The frame of a tab's body that the branches and stash tabs share: padding, the small heading, the intro line.
import type { CSSProperties } from "react";

export const tabStyle: CSSProperties = { padding: 20 };

export const tabHeadingStyle: CSSProperties = {
  fontSize: 11,
  textTransform: "uppercase",
  letterSpacing: 0.8,
  fontWeight: 600,
  color: "var(--text-muted)",
  marginBottom: 6,
};

export const tabIntroStyle: CSSProperties = {
  margin: "0 0 16px",
  fontSize: 13,
  lineHeight: 1.5,
  color: "var(--text-secondary)",
};
