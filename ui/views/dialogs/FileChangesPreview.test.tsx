import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { NameStatus } from "../../commands/records";
import { FileChangesPreview } from "./FileChangesPreview";

describe("FileChangesPreview", () => {
  it("shows only the loading text while loading, and no file changes for an empty list", () => {
    const files: NameStatus[] = [{ path: "a.txt", status: "added" }];
    const { container, rerender } = render(<FileChangesPreview files={files} loading />);
    expect(container).toHaveTextContent(/^loading file changes…$/);
    rerender(<FileChangesPreview files={[]} loading={false} />);
    expect(container).toHaveTextContent(/^no file changes$/);
  });

  it("groups files in a fixed order, keeping list order inside a group and leaving out empty groups", () => {
    const files = [
      { path: "old.txt", status: "deleted" },
      { path: "src/new one.ts", status: "added" },
      { path: "<b>odd</b>.md", status: "added" },
      { path: "weird", status: "copied" },
    ] as NameStatus[];
    const { container } = render(<FileChangesPreview files={files} loading={false} />);

    const lines = [...container.querySelectorAll("section > div")].map((line) => line.textContent);
    expect(lines).toEqual(["will be added (2)", "src/new one.ts", "<b>odd</b>.md", "will be removed (1)", "old.txt"]);
    expect(screen.getByText("src/new one.ts")).toHaveAttribute("title", "src/new one.ts");
    expect(screen.queryByText(/will be modified|will be renamed/)).not.toBeInTheDocument();
    expect(screen.queryByText("weird")).not.toBeInTheDocument();
  });

  it("shows all four groups in their order", () => {
    const files: NameStatus[] = [
      { path: "r", status: "renamed" },
      { path: "m", status: "modified" },
      { path: "d", status: "deleted" },
      { path: "a", status: "added" },
    ];
    const { container } = render(<FileChangesPreview files={files} loading={false} />);
    const headings = [...container.querySelectorAll("section > div:first-child")].map((h) => h.textContent);
    expect(headings).toEqual([
      "will be added (1)",
      "will be removed (1)",
      "will be modified (1)",
      "will be renamed (1)",
    ]);
  });
});
