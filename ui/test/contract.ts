// @vitest-environment node
// Test support: tests/data/commands.txt, the one statement of the command surface (the native side is checked
// against it too), and the page's types as the TypeScript checker sees them, in the file's own words (its kinds:
// text, number, bool, null, json, a record's name, KIND[] and KIND?).
import { readFileSync } from "node:fs";
import { join } from "node:path";
import ts from "typescript";

const root = join(__dirname, "../..");
const commands = join(root, "ui/commands");

export interface Member {
  name: string;
  kind: string;
}
export interface Contract {
  commands: Map<string, { answer: string; args: Member[]; data: Map<string, string> }>;
  records: Map<string, Member[]>;
  /** The stored undo action: each kind's fields. */
  undoKinds: Map<string, Member[]>;
}

function readContract(): Contract {
  const contract: Contract = { commands: new Map(), records: new Map(), undoKinds: new Map() };
  let members: Member[] | undefined;
  // A command's "data OUTCOME RECORD" lines: the record its answers with that outcome carry.
  let data: Map<string, string> | undefined;
  for (const line of readFileSync(join(root, "tests/data/commands.txt"), "utf8").split("\n")) {
    if (line === "" || line.startsWith("#")) continue;
    const words = line.trim().split(/\s+/);
    if (line.startsWith(" ") && data !== undefined && words[0] === "data" && words.length === 3) {
      data.set(words[1] ?? "", words[2] ?? "");
    } else if (line.startsWith(" ") && members !== undefined && words.length === 2) {
      members.push({ name: words[0] ?? "", kind: words[1] ?? "" });
    } else if (words[0] === "command" && words[2] === "->" && words.length === 4) {
      members = [];
      data = new Map();
      contract.commands.set(words[1] ?? "", { answer: words[3] ?? "", args: members, data });
    } else if (words[0] === "record" && words.length === 2) {
      members = [];
      data = undefined;
      contract.records.set(words[1] ?? "", members);
    } else if (words[0] === "undo" && words.length === 2) {
      members = [];
      data = undefined;
      contract.undoKinds.set(words[1] ?? "", members);
    } else {
      throw new Error(`commands.txt: not a command, a record or a member: ${line}`);
    }
  }
  return contract;
}

export const contract = readContract();

// The page's types, as the compiler sees them.
const program = ts.createProgram(
  [join(commands, "commandMap.ts"), join(commands, "records.ts"), join(root, "ui/undo/undoModel.ts")],
  {
    strict: true,
    noEmit: true,
    skipLibCheck: true,
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
  },
);
export const checker = program.getTypeChecker();

/** The type `name` that `file` (under ui/commands/, or ../undo/...) exports. */
export function declaredType(file: string, name: string): ts.Type {
  const source = program.getSourceFile(join(commands, file));
  if (source === undefined) throw new Error(`no ${file}`);
  const module = checker.getSymbolAtLocation(source);
  const symbol = module === undefined ? undefined : checker.getExportsOfModule(module).find((s) => s.name === name);
  if (symbol === undefined) throw new Error(`${file} exports no ${name}`);
  return checker.getDeclaredTypeOfSymbol(symbol);
}

export function propertyType(symbol: ts.Symbol): ts.Type {
  return checker.getTypeOfSymbol(symbol);
}

/** The contract's kind of a page type: text, number, bool, null, json, a record's name, KIND[] and KIND?. */
export function kindOf(type: ts.Type): string {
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

/** An argument that may be left out is of a KIND?; a record's field that may be is NAME? (as the contract writes
 * one that may be absent), its kind without the undefined that makes it so. */
export function membersOf(type: ts.Type, fields = false): Member[] {
  return checker.getPropertiesOfType(type).map((p) => {
    const type = propertyType(p);
    if (!fields || (p.flags & ts.SymbolFlags.Optional) === 0) return { name: p.name, kind: kindOf(type) };
    const nullable = type.isUnion() && type.types.some((t) => (t.flags & ts.TypeFlags.Null) !== 0);
    const kind = kindOf(type);
    return { name: `${p.name}?`, kind: nullable || !kind.endsWith("?") ? kind : kind.slice(0, -1) };
  });
}

export const byName = (a: Member, b: Member) => a.name.localeCompare(b.name);

/** What one side lacks of the other, named: empty lists when the page's names are the contract's. */
export function nameDifferences(listed: Iterable<string>, found: Iterable<string>) {
  const want = new Set(listed);
  const have = new Set(found);
  return {
    missingFromThePage: [...want].filter((name) => !have.has(name)).sort(),
    notInCommandsTxt: [...have].filter((name) => !want.has(name)).sort(),
  };
}
