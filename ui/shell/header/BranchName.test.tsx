import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { BranchName, splitBranchName } from "./BranchName";

describe("BranchName", () => {
  it.each([
    ["main", "main", ""],
    ["feature/login-page-v", "feature/login-page-v", ""],
    ["feature/login-page-v2", "feature/log", "in-page-v2"],
    ["work/a-branch-name-that-goes-on-and-on", "work/a-branch-name-that-goes", "-on-and-on"],
    // Characters outside the BMP are never split in two.
    ["topic/😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "topic/😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀"],
  ])("keeps the end of %s whole", (name, head, tail) => {
    expect(splitBranchName(name)).toEqual({ head, tail });
  });

  it("shows the whole name, in two parts when long, and names it in full in its tooltip", () => {
    const { container } = render(<BranchName name="work/a-branch-name-that-goes-on-and-off" style={{}} />);
    const pill = container.firstElementChild as HTMLElement;
    expect(pill).toHaveAttribute("title", "work/a-branch-name-that-goes-on-and-off");
    expect(pill).toHaveTextContent(/^work\/a-branch-name-that-goes-on-and-off$/);
    expect([...pill.children].map((part) => part.textContent)).toEqual(["work/a-branch-name-that-goes-", "on-and-off"]);
  });
});
