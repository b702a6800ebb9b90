// @vitest-environment node
// The page's one direction of dependency, as the lint enforces it: a folder may import from its own layer and the
// ones below, and an import from a layer above fails `npm run lint`. ESLint lints planted files with the page's
// own configuration.
import { ESLint } from "eslint";
import { describe, expect, it } from "vitest";

const eslint = new ESLint({ cwd: __dirname });

async function layerErrors(filePath: string, from: string): Promise<string[]> {
  const [result] = await eslint.lintText(
    `import { planted } from ${JSON.stringify(from)};\nexport const used = planted;\n`,
    {
      filePath,
    },
  );
  return (result?.messages ?? []).filter((m) => m.ruleId === "no-restricted-imports").map((m) => m.message);
}

describe("the folders' direction of dependency", () => {
  it.each([
    ["views/shared/planted.ts", "../../shell/App"],
    ["views/graph/planted.ts", "../../flows/useRevertResetFlow"],
    ["views/dialogs/planted.tsx", "../../explain/catalogue"],
    ["commands/planted.ts", "../views/shared"],
    ["commands/planted.ts", "../frame/frameModel"],
    ["bridge/planted.ts", "../commands/backendApi"],
    ["flows/planted.ts", "../shell/frameTypes"],
    ["tour/planted.ts", "../shell/App"],
    ["frame/planted.ts", "../shell/useRefresh"],
  ])("refuses %s importing %s", async (file, from) => {
    const errors = await layerErrors(file, from);
    expect(errors).toHaveLength(1);
    expect(errors[0]).toMatch(/dependencies run one way/);
  });

  it.each([
    ["shell/planted.ts", "../flows/usePausedOperation"],
    ["flows/planted.ts", "../views/graph/commitAction"],
    ["flows/planted.ts", "../undo/undoModel"],
    ["undo/planted.ts", "../frame/frameModel"],
    ["views/graph/planted.ts", "../../commands/records"],
    ["commands/planted.ts", "../bridge/invoke"],
  ])("lets %s import %s", async (file, from) => {
    expect(await layerErrors(file, from)).toEqual([]);
  });
});
