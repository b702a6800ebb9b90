import { describe, expect, it } from "vitest";
import { isHeadCommit, shortHash } from "./commits";

describe("shortHash", () => {
  it("keeps the first seven characters, and a shorter hash whole", () => {
    expect(shortHash("0123456789abcdef0123456789abcdef01234567")).toBe("0123456");
    expect(shortHash("abc")).toBe("abc");
  });
});

describe("isHeadCommit", () => {
  it.each([
    [["HEAD -> main"], true],
    [["HEAD"], true],
    [["tag: v1.0", "HEAD -> feature/x", "origin/main"], true],
    [[], false],
    [["origin/HEAD"], false],
    [["origin/main", "HEADLESS"], false],
    [["HEAD->main"], false],
  ])("refs %j give %s", (refs, expected) => {
    expect(isHeadCommit({ refs })).toBe(expected);
  });
});
