// The current branch's pill. A long name that must be cut loses its middle, not its end: branches often share a
// long beginning ("feature/checkout-page-…") and differ in their last words, so the end always stays in view.
import type { CSSProperties } from "react";

/** Names up to this many characters are cut at the end, if at all. */
const SHORT_NAME = 20;
/** The most characters of a longer name's end that stay whole. */
const KEPT_END = 10;

/** A name split into the part that gives way and the end that stays; a short name has no end of its own. */
export function splitBranchName(name: string): { head: string; tail: string } {
  const chars = Array.from(name);
  if (chars.length <= SHORT_NAME) return { head: name, tail: "" };
  const kept = Math.min(KEPT_END, Math.floor(chars.length / 2));
  return { head: chars.slice(0, -kept).join(""), tail: chars.slice(-kept).join("") };
}

export function BranchName({ name, style }: { name: string; style: CSSProperties }) {
  const { head, tail } = splitBranchName(name);
  // The pill gives way down to a few letters of the beginning and the whole end ("ch" is a digit's width, a bit
  // more than most letters'), and no further.
  const minWidth = tail === "" ? "5em" : `calc(3.5em + ${Array.from(tail).length}ch + 18px)`;
  return (
    <span style={{ ...pillStyle, ...style, minWidth }} title={name}>
      <span style={headStyle}>{head}</span>
      {tail !== "" && <span style={tailStyle}>{tail}</span>}
    </span>
  );
}

const pillStyle: CSSProperties = {
  display: "inline-flex",
  whiteSpace: "nowrap",
  overflow: "hidden",
  boxSizing: "border-box",
};

const headStyle: CSSProperties = {
  overflow: "hidden",
  textOverflow: "ellipsis",
  // A few letters of the beginning and the ellipsis stay.
  minWidth: "3.5em",
  flexShrink: 1,
};

const tailStyle: CSSProperties = { flexShrink: 0 };
