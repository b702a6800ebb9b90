// Benchmark (not a test): the commit graph view in the real window with 3,000 commits loaded. It builds a page
// holding only the view over a generated history (bench/graph_view/), embeds it in a build of the program of
// its own (build-graph-bench/), and reports how long paging up from 30 to 3,000 takes to draw, the frames while
// hovering rows and scrolling (a frame over 50 ms is a freeze a user feels), and the web process's memory.
// It measures two histories, each in a window of its own: "narrow" (six lanes) and "wide" (300 branches alive
// at once, about 300 lanes).
// Run from the repository:  node bench/graph_view.mjs [narrow|wide]...   (after npm ci in ui/)
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, symlinkSync } from "node:fs";
import { join } from "node:path";

const root = new URL("..", import.meta.url).pathname;
const buildDir = join(root, "build-graph-bench");
const pageDir = join(buildDir, "page");
process.env.QUARVEL_BINARY = join(buildDir, "quarvel");

const modules = join(root, "bench/graph_view/node_modules");
if (!existsSync(modules)) symlinkSync(join(root, "ui/node_modules"), modules, "dir");
const run = (cmd, args) => execFileSync(cmd, args, { cwd: root, stdio: ["ignore", "inherit", "inherit"] });
run(join(root, "ui/node_modules/.bin/vite"), ["build", "--config", "bench/graph_view/vite.config.mjs", "--logLevel", "warn"]);
run("cmake", ["-S", ".", "-B", buildDir, "-DQUARVEL_BUILD_UI=OFF", `-DQUARVEL_PAGE_DIR=${pageDir}`]);
run("cmake", ["--build", buildDir, "-j4", "--target", "quarvel"]);

const { Session, descendants, makeHome, startDisplay, waitFor } = await import("../e2e/support/session.mjs");
const cases = process.argv.slice(2);
const display = await startDisplay();
try {
  for (const name of cases.length > 0 ? cases : ["narrow", "wide"]) await measure(name);
} finally {
  display.stop();
}

async function measure(name) {
  const home = makeHome();
  const app = await Session.start({ display: display.display, home });
  try {
    await app.post("/timeouts", { script: 280_000 });
    await waitFor("the benchmark page", () =>
      app.post("/execute/sync", { script: "return typeof window.runGraphBench === 'function'", args: [] }), 30_000);
    const figures = await app.executeAsync(`return await window.runGraphBench(${JSON.stringify(name)});`);
    console.log(JSON.stringify(figures, null, 2));
    for (const pid of descendants(app.programPids[0])) {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const pss = Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0) / 1024;
      console.log(`${readFileSync(`/proc/${pid}/comm`, "utf8").trim()}: ${pss.toFixed(0)} MB (pss)`);
    }
    console.log(`load average while measuring: ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
    await app.screenshot(`graph-view-bench-${name}`);
  } catch (error) {
    console.error(`${name}: ${error.message}`);
    throw error;
  } finally {
    await app.close().catch((error) => console.error(error.message));
    home.remove();
  }
}
