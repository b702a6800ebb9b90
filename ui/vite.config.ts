import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The page is served from the program's own asset table: index.html at the root and every other file under
// /assets/ with a content hash in its name. One script bundle and one style sheet, nothing inlined into the
// document (the served pages allow only the application's own scripts).
export default defineConfig({
  root: __dirname,
  base: "/",
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    sourcemap: false,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: "assets/index-[hash].js",
        assetFileNames: "assets/index-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./test/setup.ts"],
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**"],
    restoreMocks: true,
    // Limits for a machine that is busy building other things, not expected durations.
    testTimeout: 30_000,
  },
});
