import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

// tests/data/commands.txt is the one list of command names; the native command table is checked
// against it too. The map is a type, so its names are read from its source.
const root = join(__dirname, "../..");

function listedCommands(): string[] {
  return readFileSync(join(root, "tests/data/commands.txt"), "utf8")
    .split("\n")
    .filter((line) => line !== "" && !line.startsWith("#"));
}

function mappedCommands(): string[] {
  const source = readFileSync(join(__dirname, "commandMap.ts"), "utf8");
  const body = /export interface CommandMap \{([\s\S]*?)\n\}/.exec(source)?.[1];
  if (body === undefined) throw new Error("no CommandMap interface in commandMap.ts");
  return [...body.matchAll(/^\s*([a-z_]+)\s*:\s*Command</gm)].map((match) => match[1] ?? "");
}

describe("the command map", () => {
  it("names exactly the listed commands, each once", () => {
    const listed = listedCommands();
    const mapped = mappedCommands();
    expect(listed).toHaveLength(59);
    expect(new Set(mapped).size).toBe(mapped.length);
    expect([...mapped].sort()).toEqual([...listed].sort());
  });
});
