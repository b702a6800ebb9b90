import { describe, expect, it } from "vitest";
import { trimWhiteSpace, validateBranchName } from "./validateBranchName";

const DOTS = 'can\'t contain "..".';
const PART = 'no part between slashes can start with a dot or end with ".lock".';
const CHARACTERS = "can't contain spaces or the characters ~ ^ : ? * [ \\";

describe("validateBranchName", () => {
  it.each([
    ["", "can't be empty."],
    ["-feature", "can't start with a dash."],
    ["-feature/", "can't start with a dash."],
    ["/feature", "can't start or end with a slash."],
    ["feature/", "can't start or end with a slash."],
    ["feature.", "can't end with a dot."],
    ["@", 'can\'t be just "@".'],
    ["my feature", "can't contain spaces."],
    ["my\tfeature", "can't contain spaces."],
    ["my\nfeature", "can't contain spaces."],
    ["no\u00a0break", "can't contain spaces."],
    ["next\u0085line", "can't contain spaces."],
    ["ideo\u3000space", "can't contain spaces."],
    ["a..b", DOTS],
    ["feature/..hidden", DOTS],
    ["..start", DOTS],
    ["main@{1}", 'can\'t contain "@{".'],
    ["feature//x", "can't contain two slashes in a row."],
    ["a~1", CHARACTERS],
    ["a^", CHARACTERS],
    ["a:b", CHARACTERS],
    ["what?", CHARACTERS],
    ["glob*", CHARACTERS],
    ["set[1]", CHARACTERS],
    ["back\\slash", CHARACTERS],
    ["bell\u0001", CHARACTERS],
    ["nul\u0000", CHARACTERS],
    ["del\u007f", CHARACTERS],
    ["feature.lock", PART],
    ["feature/.hidden", PART],
    [".hidden", PART],
    ["refs.lock/x", PART],
  ])("refuses %j with the first rule it breaks", (name, message) => {
    expect(validateBranchName(name)).toBe(message);
  });

  it.each(["feature", "feature/login", "fix-123", "user@host", "a.b", "v1.2/lock", "日本語", "x.locked"])(
    "accepts %j",
    (name) => {
      expect(validateBranchName(name)).toBeNull();
    },
  );

  it("does no trimming of its own", () => {
    expect(validateBranchName(" feature")).toBe("can't contain spaces.");
  });
});

describe("trimWhiteSpace", () => {
  it.each([
    ["  feature  ", "feature"],
    ["\t\nfeature\u00a0\u3000", "feature"],
    ["in side", "in side"],
    ["   ", ""],
  ])("trims %j to %j", (text, trimmed) => {
    expect(trimWhiteSpace(text)).toBe(trimmed);
  });
});
