import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { PreviewTabs } from "./PreviewTabs";

describe("PreviewTabs", () => {
  it.each([
    [0, "files"],
    [4, "files (4)"],
  ])("labels the files tab for a count of %i as %j", (count, label) => {
    render(<PreviewTabs commitsContent="c" filesContent="f" filesCount={count} />);
    expect(screen.getByRole("tab", { name: label })).toBeInTheDocument();
  });

  it("opens on the commits, switches both ways, and keeps the chosen tab across new props", async () => {
    const { rerender } = render(
      <PreviewTabs commitsContent={<p>three commits</p>} filesContent={<p>two files</p>} filesCount={0} />,
    );
    expect(screen.getByRole("tab", { name: "commits" })).toHaveAttribute("aria-selected", "true");
    expect(screen.getByText("three commits")).toBeInTheDocument();
    expect(screen.queryByText("two files")).not.toBeInTheDocument();

    await userEvent.click(screen.getByRole("tab", { name: "files" }));
    expect(screen.getByText("two files")).toBeInTheDocument();
    expect(screen.queryByText("three commits")).not.toBeInTheDocument();

    // The files arrive while the confirmation stays open: the files tab stays chosen.
    rerender(<PreviewTabs commitsContent={<p>three commits</p>} filesContent={<p>two files</p>} filesCount={2} />);
    expect(screen.getByRole("tab", { name: "files (2)" })).toHaveAttribute("aria-selected", "true");
    expect(screen.getByText("two files")).toBeInTheDocument();

    await userEvent.click(screen.getByRole("tab", { name: "commits" }));
    expect(screen.getByText("three commits")).toBeInTheDocument();
  });
});
