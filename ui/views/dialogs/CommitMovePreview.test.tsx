import { render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { CommitActionContext } from "../graph/commitAction";
import { CommitMovePreview } from "./CommitMovePreview";
import { truncateText } from "./truncateText";

describe("truncateText", () => {
  it.each([
    ["a".repeat(48), 48, "a".repeat(48)],
    ["a".repeat(49), 48, `${"a".repeat(47)}…`],
    ["", 48, ""],
    ["abcdef", 4, "abc…"],
  ])("cuts %j to %i as %j", (text, limit, expected) => {
    expect(truncateText(text, limit)).toBe(expected);
  });

  it("cuts to 48 by default", () => {
    expect(truncateText("b".repeat(60))).toHaveLength(48);
  });
});

const hash = (n: number) => `${String(n).padStart(2, "0")}${"c".repeat(38)}`;

function context(affected: number, affectedMore: number): CommitActionContext {
  return {
    head: { hash: "aaaaaaa1111111", message: "add login validation" },
    target: { hash: "bbbbbbb2222222", message: "m".repeat(60) },
    commits: affected + affectedMore,
    affected: Array.from({ length: affected }, (_, i) => ({ hash: hash(i), message: `commit <b>${i}</b>` })),
    affectedMore,
  };
}

function renderPreview(ctx: CommitActionContext) {
  render(
    <CommitMovePreview
      context={ctx}
      afterCaption="content will match"
      listCaption="commits this will undo with new commits, newest first:"
    />,
  );
}

describe("CommitMovePreview", () => {
  it("shows HEAD now, the target after, and the commits moved past in order", () => {
    renderPreview(context(3, 0));
    expect(screen.getByText("now")).toBeInTheDocument();
    expect(screen.getByText("aaaaaaa")).toBeInTheDocument();
    expect(screen.getByText("add login validation")).toHaveAttribute("title", "add login validation");
    expect(screen.getByText("content will match")).toBeInTheDocument();
    expect(screen.getByText("bbbbbbb")).toBeInTheDocument();
    expect(screen.getByText(`${"m".repeat(47)}…`)).toHaveAttribute("title", "m".repeat(60));
    expect(screen.getByText("commits this will undo with new commits, newest first:")).toBeInTheDocument();

    const lines = within(screen.getByRole("list")).getAllByRole("listitem");
    expect(lines.map((line) => line.textContent)).toEqual([
      "00ccccccommit <b>0</b>",
      "01ccccccommit <b>1</b>",
      "02ccccccommit <b>2</b>",
    ]);
    expect(screen.queryByText(/more commit/)).not.toBeInTheDocument();
  });

  it.each([
    [1, "+1 more commit"],
    [3, "+3 more commits"],
  ])("with %i more adds the line %j", (more, text) => {
    renderPreview(context(5, more));
    const lines = within(screen.getByRole("list")).getAllByRole("listitem");
    expect(lines).toHaveLength(6);
    expect(lines[5]).toHaveTextContent(new RegExp(`^\\${text}$`));
  });

  it("centres the arrow between the two cards, which stretch to one height", () => {
    const { container } = render(
      <CommitMovePreview context={context(1, 0)} afterCaption="after" listCaption="moved:" />,
    );
    const arrow = container.querySelector("svg")!;
    expect(arrow.style.alignSelf).toBe("center");
    expect((arrow.parentElement as HTMLElement).style.alignItems).toBe("stretch");
  });

  it("shows an empty list box when nothing is moved past", () => {
    renderPreview(context(0, 0));
    expect(screen.getByRole("list")).toBeEmptyDOMElement();
  });
});
