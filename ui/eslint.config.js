// The page's lint: ESLint's and typescript-eslint's recommended rules, the React hooks rules (hooks called
// unconditionally, effects and memos that list every value they read), and the one direction of dependency
// between the page's folders. `npm run lint`; tools/test runs it.
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

/**
 * The page's layers, lowest first: a folder may import from its own layer and the ones below it, never from one
 * above. The frame's shell composes everything; the features (the frame model and runner, the action flows, undo,
 * the tour, the sidebar, the explanations) draw on the views; the views on the command client; the client on the
 * bridge to the native side.
 */
export const LAYERS = [
  ["bridge"],
  ["commands"],
  ["views"],
  ["frame", "flows", "undo", "tour", "sidebar", "explain"],
  ["shell"],
];

/** The no-restricted-imports rule of the folders of layer `index`: every folder above it is out of reach. */
export function layerRule(index) {
  const above = LAYERS.slice(index + 1).flat();
  return {
    "no-restricted-imports": [
      "error",
      {
        patterns: above.map((folder) => ({
          group: [`**/${folder}`, `**/${folder}/**`],
          message: `${LAYERS[index].join(", ")} may not import from ${folder}/: dependencies run one way, from the shell down to the bridge.`,
        })),
      },
    ],
  };
}

const layerConfigs = LAYERS.slice(0, -1).map((folders, index) => ({
  files: folders.map((folder) => `${folder}/**/*.{ts,tsx}`),
  rules: layerRule(index),
}));

export default defineConfig(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // A leading underscore marks a parameter a signature needs but the body does not read.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  ...layerConfigs,
  {
    files: ["vite.config.ts", "eslint.config.js"],
    languageOptions: { globals: { ...globals.node } },
  },
);
