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
  return selectableIn(parseDiffLines(hunk));
}

/** The numbers of the added and removed lines among already parsed lines. */
export function selectableIn(lines: readonly DiffLine[]): Set<number> {
  const numbers = new Set<number>();
  lines.forEach((line, index) => {
    if (line.kind === "add" || line.kind === "remove") numbers.add(index);
  });
  return numbers;
}
