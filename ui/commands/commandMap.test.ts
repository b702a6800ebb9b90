// @vitest-environment node
import { readFileSync } from "node:fs";
import { join } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";

// tests/data/commands.txt states the command surface once: every command's argument keys and kinds and its
// answer's kind, and every record's fields. The native side is checked against it too. Here the page's types
// are read with the TypeScript checker (CommandMap for the commands, records.ts's wire forms for the records)
// and must say the same, so a key or field renamed on one side only fails that side's test.
const root = join(__dirname, "../..");

interface Member {
  name: string;
  kind: string;
}
interface Contract {
  commands: Map<string, { answer: string; args: Member[] }>;
  records: Map<string, Member[]>;
}

function readContract(): Contract {
  const contract: Contract = { commands: new Map(), records: new Map() };
  let members: Member[] | undefined;
  for (const line of readFileSync(join(root, "tests/data/commands.txt"), "utf8").split("\n")) {
    if (line === "" || line.startsWith("#")) continue;
    const words = line.trim().split(/\s+/);
    if (line.startsWith(" ") && members !== undefined && words.length === 2) {
      members.push({ name: words[0] ?? "", kind: words[1] ?? "" });
    } else if (words[0] === "command" && words[2] === "->" && words.length === 4) {
      members = [];
      contract.commands.set(words[1] ?? "", { answer: words[3] ?? "", args: members });
    } else if (words[0] === "record" && words.length === 2) {
      members = [];
      contract.records.set(words[1] ?? "", members);
    } else {
      throw new Error(`commands.txt: not a command, a record or a member: ${line}`);
    }
  }
  return contract;
}

const contract = readContract();

// The page's types, as the compiler sees them.
const program = ts.createProgram([join(__dirname, "commandMap.ts"), join(__dirname, "records.ts")], {
  strict: true,
  noEmit: true,
  skipLibCheck: true,
  target: ts.ScriptTarget.ES2022,
  module: ts.ModuleKind.ESNext,
  moduleResolution: ts.ModuleResolutionKind.Bundler,
});
const checker = program.getTypeChecker();

function declaredType(file: string, name: string): ts.Type {
  const source = program.getSourceFile(join(__dirname, file));
  if (source === undefined) throw new Error(`no ${file}`);
  const module = checker.getSymbolAtLocation(source);
  const symbol = module === undefined ? undefined : checker.getExportsOfModule(module).find((s) => s.name === name);
  if (symbol === undefined) throw new Error(`${file} exports no ${name}`);
  return checker.getDeclaredTypeOfSymbol(symbol);
}

function propertyType(symbol: ts.Symbol): ts.Type {
  return checker.getTypeOfSymbol(symbol);
}

/** The contract's kind of a page type: text, number, bool, null, json, a record's name, KIND[] and KIND?. */
function kindOf(type: ts.Type): string {
  if (type.isUnion()) {
    const absent = ts.TypeFlags.Null | ts.TypeFlags.Undefined;
    const nullable = type.types.some((t) => (t.flags & absent) !== 0);
    const present = type.types.filter((t) => (t.flags & absent) === 0);
    // A union holding an object that is no record (JsonValue, a result's data) is any value; json is
    // nullable already unless the type is a record's own (GitResultData | null).
    if (present.some((t) => t.flags & ts.TypeFlags.Object && !checker.isArrayType(t) && !isRecord(t))) {
      return type.aliasSymbol === undefined && nullable ? "json?" : "json";
    }
    const kinds = [...new Set(present.map(kindOf))];
    if (present.length === 0) return "null";
    return (kinds.length === 1 ? (kinds[0] ?? "") : kinds.join("|")) + (nullable ? "?" : "");
  }
  if (type.flags & (ts.TypeFlags.String | ts.TypeFlags.StringLiteral)) return "text";
  if (type.flags & (ts.TypeFlags.Number | ts.TypeFlags.NumberLiteral)) return "number";
  if (type.flags & (ts.TypeFlags.Boolean | ts.TypeFlags.BooleanLiteral)) return "bool";
  if (type.flags & ts.TypeFlags.Null) return "null";
  if (checker.isArrayType(type)) {
    const [element] = checker.getTypeArguments(type as ts.TypeReference);
    return element === undefined ? "?[]" : `${kindOf(element)}[]`;
  }
  // Any other object (the undo entry's action, a result's data) is handed on as it comes.
  return recordName(type) ?? "json";
}

/** The contract's record a page type is the wire form of (FileStatusWire, or GitAvailability as it comes). */
function recordName(type: ts.Type): string | undefined {
  const name = (type.aliasSymbol ?? type.getSymbol())?.getName() ?? "";
  const record = name.endsWith("Wire") ? name.slice(0, -"Wire".length) : name;
  return contract.records.has(record) ? record : undefined;
}

function isRecord(type: ts.Type): boolean {
  return recordName(type) !== undefined;
}

function membersOf(type: ts.Type): Member[] {
  return checker.getPropertiesOfType(type).map((p) => ({ name: p.name, kind: kindOf(propertyType(p)) }));
}

const byName = (a: Member, b: Member) => a.name.localeCompare(b.name);

describe("the command surface against tests/data/commands.txt", () => {
  const commandMap = declaredType("commandMap.ts", "CommandMap");

  it("maps exactly the listed commands", () => {
    const mapped = checker.getPropertiesOfType(commandMap).map((p) => p.name);
    expect([...mapped].sort()).toEqual([...contract.commands.keys()].sort());
  });

  it("gives each command the listed argument keys and kinds and answer kind", () => {
    const page: Record<string, { args: Member[]; answer: string }> = {};
    const listed: Record<string, { args: Member[]; answer: string }> = {};
    for (const command of checker.getPropertiesOfType(commandMap)) {
      const shape = propertyType(command);
      const args = shape.getProperty("args");
      const answer = shape.getProperty("answer");
      if (args === undefined || answer === undefined) throw new Error(`${command.name} is not a Command<A, R>`);
      page[command.name] = { args: membersOf(propertyType(args)).sort(byName), answer: kindOf(propertyType(answer)) };
    }
    for (const [name, command] of contract.commands) {
      listed[name] = { args: [...command.args].sort(byName), answer: command.answer };
    }
    expect(page).toEqual(listed);
  });

  it("reads each record's wire form with exactly the listed fields and kinds", () => {
    const page: Record<string, Member[]> = {};
    const listed: Record<string, Member[]> = {};
    for (const [record, fields] of contract.records) {
      let type: ts.Type;
      try {
        type = declaredType("records.ts", `${record}Wire`);
      } catch {
        type = declaredType("records.ts", record);
      }
      page[record] = membersOf(type).sort(byName);
      listed[record] = [...fields].sort(byName);
    }
    expect(page).toEqual(listed);
  });
});
