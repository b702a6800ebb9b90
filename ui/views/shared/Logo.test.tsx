import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { Logo } from "./Logo";

describe("Logo", () => {
  it("is an image named Quarvel, 40 pixels square with its glow by default", () => {
    const { container } = render(<Logo />);
    const logo = screen.getByRole("img", { name: "Quarvel" });
    expect(logo).toHaveAttribute("width", "40");
    expect(logo).toHaveAttribute("height", "40");
    expect(container.querySelector("filter#quarvel-logo-glow")).not.toBeNull();
    expect(container.querySelector("g")).toHaveAttribute("filter", "url(#quarvel-logo-glow)");
  });

  it("takes its size and drops the glow on request", () => {
    const { container } = render(<Logo size={26} glow={false} className="brand" />);
    const logo = screen.getByRole("img", { name: "Quarvel" });
    expect(logo).toHaveAttribute("width", "26");
    expect(logo).toHaveClass("brand");
    expect(container.querySelector("filter")).toBeNull();
    expect(container.querySelector("g")).not.toHaveAttribute("filter");
  });
});
