// One hunk's text as display lines. A line's position in the list is its number: the "@@" line is 0, and
// every later line counts, empty ones included, the same numbering the line-staging commands use.

export type DiffLineKind = "hunk" | "add" | "remove" | "context";

export interface DiffLine {
  kind: DiffLineKind;
  /** The line without its sign. */
  text: string;
}

/** Every line of a hunk text, in order, none left out. The kind follows the line's first characters only. */
export function parseDiffLines(hunk: string): DiffLine[] {
  return hunk.split("\n").map((piece): DiffLine => {
    if (piece.startsWith("@@")) return { kind: "hunk", text: piece };
    if (piece.startsWith("+")) return { kind: "add", text: piece.slice(1) };
    if (piece.startsWith("-")) return { kind: "remove", text: piece.slice(1) };
    return { kind: "context", text: piece.startsWith(" ") ? piece.slice(1) : piece };
  });
}

/** The numbers of a hunk's added and removed lines, in order. */
export function selectableLineIndexes(hunk: string): Set<number> {
  return new HunkLines(hunk).selectable();
}

const KINDS: readonly DiffLineKind[] = ["hunk", "add", "remove", "context"];
const HUNK = 0;
const ADD = 1;
const REMOVE = 2;
const CONTEXT = 3;
const AT = 0x40;
const PLUS = 0x2b;
const MINUS = 0x2d;
const SPACE = 0x20;

/**
 * A hunk's lines as `parseDiffLines` reads them, without a string or an object per line: a hunk can hold tens of
 * thousands of lines, and only those on screen are ever drawn. It keeps where each line starts in the text and its
 * kind; `at` makes a line's `DiffLine` when it is asked for.
 */
export class HunkLines {
  readonly length: number;
  /** Where each line starts in the text, and one more entry one past the text's end (plus its line feed). */
  private readonly starts: Int32Array;
  private readonly kinds: Uint8Array;

  constructor(readonly text: string) {
    let count = 1;
    for (let at = text.indexOf("\n"); at !== -1; at = text.indexOf("\n", at + 1)) count++;
    this.length = count;
    this.starts = new Int32Array(count + 1);
    this.kinds = new Uint8Array(count);
    let start = 0;
    for (let line = 0; line < count; line++) {
      const end = line === count - 1 ? text.length : text.indexOf("\n", start);
      this.starts[line] = start;
      const first = end > start ? text.charCodeAt(start) : -1;
      this.kinds[line] =
        first === AT && end - start >= 2 && text.charCodeAt(start + 1) === AT
          ? HUNK
          : first === PLUS
            ? ADD
            : first === MINUS
              ? REMOVE
              : CONTEXT;
      start = end + 1;
    }
    this.starts[count] = text.length + 1;
  }

  kind(line: number): DiffLineKind {
    return KINDS[this.kinds[line]!]!;
  }

  /** Line `line` (0 is the "@@" line) as `parseDiffLines` gives it. */
  at(line: number): DiffLine {
    const start = this.starts[line]!;
    const end = this.starts[line + 1]! - 1;
    const kind = this.kinds[line]!;
    const signed =
      kind === ADD || kind === REMOVE || (kind === CONTEXT && this.text.charCodeAt(start) === SPACE && end > start);
    return { kind: KINDS[kind]!, text: this.text.slice(signed ? start + 1 : start, end) };
  }

  /** The numbers of the added and removed lines, in order. */
  selectable(): Set<number> {
    const numbers = new Set<number>();
    for (let line = 0; line < this.length; line++) {
      const kind = this.kinds[line];
      if (kind === ADD || kind === REMOVE) numbers.add(line);
    }
    return numbers;
  }
}
