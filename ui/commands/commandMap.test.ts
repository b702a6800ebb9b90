// @vitest-environment node
import { describe, expect, it } from "vitest";
import type ts from "typescript";
import {
  byName,
  checker,
  contract,
  declaredType,
  kindOf,
  type Member,
  membersOf,
  nameDifferences,
  propertyType,
} from "../test/contract";

// tests/data/commands.txt states the command surface once: every command's argument keys and kinds and its
// answer's kind, and every record's fields. The native side is checked against it too. Here the page's types
// are read with the TypeScript checker (CommandMap for the commands, records.ts's wire forms for the records)
// and must say the same, so a key or field renamed on one side only fails that side's test.
describe("the command surface against tests/data/commands.txt", () => {
  const commandMap = declaredType("commandMap.ts", "CommandMap");

  it("maps exactly the listed commands", () => {
    const mapped = checker.getPropertiesOfType(commandMap).map((p) => p.name);
    expect(nameDifferences(contract.commands.keys(), mapped)).toEqual({ missingFromThePage: [], notInCommandsTxt: [] });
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
      page[record] = membersOf(type, true).sort(byName);
      listed[record] = [...fields].sort(byName);
    }
    expect(page).toEqual(listed);
  });

  it("reads each command's result data as the listed record for each outcome", () => {
    const dataOf = declaredType("records.ts", "ResultDataOf");
    const page: Record<string, Record<string, string>> = {};
    for (const command of checker.getPropertiesOfType(dataOf)) {
      page[command.name] = Object.fromEntries(
        checker.getPropertiesOfType(propertyType(command)).map((o) => [o.name, kindOf(propertyType(o))]),
      );
    }
    const listed: Record<string, Record<string, string>> = {};
    for (const [name, command] of contract.commands) {
      if (command.data.size > 0) listed[name] = Object.fromEntries(command.data);
    }
    expect(nameDifferences(Object.keys(listed), Object.keys(page))).toEqual({
      missingFromThePage: [],
      notInCommandsTxt: [],
    });
    expect(page).toEqual(listed);
  });
});
