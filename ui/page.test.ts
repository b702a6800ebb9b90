// @vitest-environment node
// The page document, its theme and what the build hands the program to embed. The build runs in plain Node
// (its bundler refuses a browser-like environment); jsdom parses what it wrote.
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { JSDOM } from "jsdom";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const uiDir = __dirname;

// Every theme variable the views may use.
const THEME_VARIABLES = [
  "--surface-0",
  "--surface-1",
  "--surface-2",
  "--text-primary",
  "--text-secondary",
  "--text-muted",
  "--border",
  "--border-strong",
  "--accent",
  "--danger",
  "--lane-1",
  "--lane-2",
  "--lane-3",
  "--lane-4",
  "--lane-5",
  "--lane-6",
  "--lane-7",
  "--lane-8",
  "--shadow-sm",
  "--shadow-md",
  "--shadow-lg",
];

/** The declarations of one rule body, as name → value. */
function declarations(body: string): Map<string, string> {
  const found = new Map<string, string>();
  for (const part of body.split(";")) {
    const colon = part.indexOf(":");
    if (colon > 0) found.set(part.slice(0, colon).trim(), part.slice(colon + 1).trim());
  }
  return found;
}

function themeSets(css: string): { light: Map<string, string>; dark: Map<string, string> } {
  const source = css.replace(/\/\*[\s\S]*?\*\//g, "");
  const dark = /@media\s*\(\s*prefers-color-scheme\s*:\s*dark\s*\)\s*\{\s*:root\s*\{([^}]*)\}\s*\}/.exec(source);
  const withoutDark = dark ? source.replace(dark[0], "") : source;
  const light = /:root\s*\{([^}]*)\}/.exec(withoutDark);
  return { light: declarations(light?.[1] ?? ""), dark: declarations(dark?.[1] ?? "") };
}

describe("theme", () => {
  const { light, dark } = themeSets(readFileSync(join(uiDir, "styles.css"), "utf8"));
  const variablesOf = (set: Map<string, string>) => [...set.keys()].filter((name) => name.startsWith("--")).sort();

  it("declares every variable in the light set and again in the dark set, and nothing else", () => {
    expect(variablesOf(light)).toEqual([...THEME_VARIABLES].sort());
    expect(variablesOf(dark)).toEqual([...THEME_VARIABLES].sort());
    expect(light.get("color-scheme")).toBe("light");
    expect(dark.get("color-scheme")).toBe("dark");
  });

  it("gives the dark set its own values but for the muted text and the dark-green lane", () => {
    const same = THEME_VARIABLES.filter((name) => light.get(name) === dark.get(name));
    expect(same).toEqual(["--text-muted", "--lane-6"]);
  });

  it.each([
    ["light", light],
    ["dark", dark],
  ])("keeps the accent equal to lane 1 and danger equal to lane 8 in the %s set", (_name, set) => {
    expect(set.get("--accent")).toBe(set.get("--lane-1"));
    expect(set.get("--danger")).toBe(set.get("--lane-8"));
  });
});

describe("built page", () => {
  let outDir = "";
  let files: string[] = [];
  let script = "";
  let sheet = "";
  let doc: Document;

  beforeAll(async () => {
    outDir = mkdtempSync(join(tmpdir(), "quarvel-ui-"));
    await build({
      root: uiDir,
      configFile: join(uiDir, "vite.config.ts"),
      mode: "production",
      logLevel: "silent",
      build: { outDir, emptyOutDir: true },
    });
    files = readdirSync(outDir, { recursive: true, withFileTypes: true })
      .filter((entry) => entry.isFile())
      .map((entry) => join(entry.parentPath, entry.name).slice(outDir.length + 1))
      .sort();
    script = files.find((name) => name.endsWith(".js")) ?? "";
    sheet = files.find((name) => name.endsWith(".css")) ?? "";
    doc = new JSDOM(readFileSync(join(outDir, "index.html"), "utf8")).window.document;
  }, 120_000);

  afterAll(() => {
    if (outDir) rmSync(outDir, { recursive: true, force: true });
  });

  it("is index.html, one hashed script bundle and one hashed style sheet under /assets/", () => {
    expect(files).toEqual(["index.html", script, sheet].sort());
    expect(script).toMatch(/^assets\/index-[\w-]{8}\.js$/);
    expect(sheet).toMatch(/^assets\/index-[\w-]{8}\.css$/);
  });

  it("names both files by absolute path from its head, with no inline script or style", () => {
    const scripts = [...doc.querySelectorAll("script")];
    expect(scripts).toHaveLength(1);
    const element = scripts[0]!;
    expect(element.parentElement).toBe(doc.head);
    expect(element.type).toBe("module");
    expect(element.hasAttribute("crossorigin")).toBe(true);
    expect(element.getAttribute("src")).toBe(`/${script}`);
    expect(element.textContent).toBe("");

    const sheets = [...doc.querySelectorAll('link[rel="stylesheet"]')];
    expect(sheets).toHaveLength(1);
    expect(sheets[0]!.parentElement).toBe(doc.head);
    expect(sheets[0]!.hasAttribute("crossorigin")).toBe(true);
    expect(sheets[0]!.getAttribute("href")).toBe(`/${sheet}`);
    expect(doc.querySelectorAll("style, [style]")).toHaveLength(0);
  });

  it("is an English HTML5 document titled Quarvel whose body is one empty root element", () => {
    expect(doc.doctype?.name).toBe("html");
    expect(doc.documentElement.lang).toBe("en");
    expect(doc.querySelector("meta[charset]")?.getAttribute("charset")).toBe("UTF-8");
    expect(doc.querySelector('meta[name="viewport"]')?.getAttribute("content")).toBe(
      "width=device-width, initial-scale=1.0",
    );
    expect(doc.title).toBe("Quarvel");
    expect(doc.body.children).toHaveLength(1);
    expect(doc.body.firstElementChild?.id).toBe("root");
    expect(doc.body.firstElementChild?.childNodes).toHaveLength(0);
  });

  it("carries the theme in the built style sheet", () => {
    const css = readFileSync(join(outDir, sheet), "utf8");
    const { light, dark } = themeSets(css);
    for (const name of THEME_VARIABLES) {
      expect(light.has(name), name).toBe(true);
      expect(dark.has(name), name).toBe(true);
    }
  });
});
