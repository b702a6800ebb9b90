import { describe, expect, it } from "vitest";
import { HunkLines, parseDiffLines, selectableLineIndexes, type DiffLine } from "./diffLines";

describe("parseDiffLines", () => {
  it.each<[string, string, DiffLine]>([
    ["a hunk header", "@@ -1,2 +1,3 @@ fn main()", { kind: "hunk", text: "@@ -1,2 +1,3 @@ fn main()" }],
    ["an added line", "+let x = 1;", { kind: "add", text: "let x = 1;" }],
    ["a removed line", "-let x = 0;", { kind: "remove", text: "let x = 0;" }],
    ["a context line", " return x;", { kind: "context", text: "return x;" }],
    ["an empty line", "", { kind: "context", text: "" }],
    ["a line of one space", " ", { kind: "context", text: "" }],
    ["the no-newline note", "\\ No newline at end of file", { kind: "context", text: "\\ No newline at end of file" }],
    ["an added line starting +++", "+++ b/notes", { kind: "add", text: "++ b/notes" }],
    ["a removed line starting ---", "--- a/notes", { kind: "remove", text: "-- a/notes" }],
    ["a lone plus", "+", { kind: "add", text: "" }],
    ["a line that only mentions @@ later", " x @@ y", { kind: "context", text: "x @@ y" }],
    ["a single @", "@ not a header", { kind: "context", text: "@ not a header" }],
    ["markup", "+<script>alert(1)</script>", { kind: "add", text: "<script>alert(1)</script>" }],
  ])("reads %s", (_label, piece, line) => {
    expect(parseDiffLines(`@@ -1 +1 @@\n${piece}`)[1]).toStrictEqual(line);
  });

  it("numbers every piece, empty ones included, with nothing dropped", () => {
    const hunk = "@@ -1,3 +1,4 @@\n a\n\n+b\n-c\n";
    expect(parseDiffLines(hunk)).toStrictEqual([
      { kind: "hunk", text: "@@ -1,3 +1,4 @@" },
      { kind: "context", text: "a" },
      { kind: "context", text: "" },
      { kind: "add", text: "b" },
      { kind: "remove", text: "c" },
      { kind: "context", text: "" },
    ]);
  });
});

describe("selectableLineIndexes", () => {
  it.each([
    ["a header alone", "@@ -1 +1 @@", []],
    ["one removed and one added line", "@@ -1 +1 @@\n-old\n+new", [1, 2]],
    ["an empty line before an added line", "@@ -1,2 +1,3 @@\n a\n\n+b", [3]],
    ["context between changes", "@@ -1,4 +1,4 @@\n-a\n b\n c\n+d\n\\ No newline at end of file", [1, 4]],
    ["a +++ body line", "@@ -1 +1,2 @@\n x\n+++ y", [2]],
  ])("for %s gives %j", (_label, hunk, numbers) => {
    expect([...selectableLineIndexes(hunk)]).toStrictEqual(numbers);
  });
});

describe("HunkLines", () => {
  it.each([
    ["a header alone", "@@ -1 +1 @@"],
    ["changes, context and the no-newline note", "@@ -1,4 +1,4 @@\n-a\n b\n c\n+d\n\\ No newline at end of file"],
    ["empty lines, a lone space, a line feed at the end", "@@ -1,3 +1,4 @@\n a\n\n \n+b\n-c\n"],
    ["+++, ---, lone signs and single @", "@@ -1 +1 @@\n+++ b\n--- a\n+\n-\n@\n@@\n @@ x"],
    ["an empty text", ""],
    ["only line feeds", "\n\n"],
  ])("reads %s line for line as parseDiffLines does", (_label, hunk) => {
    const lines = new HunkLines(hunk);
    const parsed = parseDiffLines(hunk);
    expect(lines.length).toBe(parsed.length);
    expect(Array.from({ length: lines.length }, (_, n) => lines.at(n))).toStrictEqual(parsed);
    expect(Array.from({ length: lines.length }, (_, n) => lines.kind(n))).toStrictEqual(
      parsed.map((line) => line.kind),
    );
  });
});
