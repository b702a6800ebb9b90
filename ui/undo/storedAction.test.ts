// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { JsonValue } from "../commands/records";
import {
  byName,
  contract,
  declaredType,
  type Member,
  membersOf,
  nameDifferences,
  propertyType,
} from "../test/contract";
import { parseUndoAction } from "./undoModel";

// tests/data/commands.txt states the stored undo action once (each kind and its fields); the native side's reader
// of the undo history is checked against it too. Here the page's UndoAction and its reader must say the same.

/** A stored action of the kind with every listed field (hashes in full, a reset's mode one git takes). */
function storedAction(kind: string, fields: Member[]): { [key: string]: JsonValue } {
  const value = (field: Member): JsonValue => {
    const record = contract.records.get(field.kind);
    if (record !== undefined) return Object.fromEntries(record.map((f) => [f.name, `refs/${f.name}`]));
    return field.name === "mode?" ? "mixed" : "0123456789abcdef0123456789abcdef01234567";
  };
  return { kind, ...Object.fromEntries(fields.map((f) => [f.name.replace(/\?$/, ""), value(f)])) };
}

describe("the stored undo action against tests/data/commands.txt", () => {
  it("gives each kind of the page's undo action exactly the listed fields", () => {
    const action = declaredType("../undo/undoModel.ts", "UndoAction");
    const page: Record<string, Member[]> = {};
    for (const member of action.isUnion() ? action.types : [action]) {
      const kind = member.getProperty("kind");
      const literal = kind === undefined ? undefined : propertyType(kind);
      if (literal === undefined || !literal.isStringLiteral()) throw new Error("an undo action without its kind");
      page[literal.value] = membersOf(member, true)
        .filter((m) => m.name !== "kind")
        .sort(byName);
    }
    const listed: Record<string, Member[]> = {};
    for (const [kind, fields] of contract.undoKinds) listed[kind] = [...fields].sort(byName);
    expect(nameDifferences(Object.keys(listed), Object.keys(page))).toEqual({
      missingFromThePage: [],
      notInCommandsTxt: [],
    });
    expect(page).toEqual(listed);
  });

  it("reads back every listed field of each kind, and nothing without a required one", () => {
    for (const [kind, fields] of contract.undoKinds) {
      const stored = storedAction(kind, fields);
      expect(parseUndoAction(stored), kind).toEqual(stored);
      for (const field of fields.filter((f) => !f.name.endsWith("?"))) {
        const without = Object.fromEntries(Object.entries(stored).filter(([key]) => key !== field.name));
        expect(parseUndoAction(without), `${kind} without ${field.name}`).toBeNull();
      }
    }
  });
});
