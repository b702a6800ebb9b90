// Benchmark (not a test): the hunk view of a 10,000-line change (--hunk-lines=N: of N lines) and the branches tab with 5,000 more branches,
// in the real window, without the rest of bench/page.mjs. The branches and the changed file are made before the
// repository is opened, so its first refresh brings them; then bench/page.mjs's hunk and branches steps run.
//
//   node bench/hunk_view.mjs REPO [RUNS] [--hunk-lines=N]   (REPO from bench/make_repo.py; QUARVEL_BINARY names the program,
//                                           the page embedded; RUNS window sessions, 1 by default)
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { Session, makeHome, startDisplay } from "../e2e/support/session.mjs";
import { byButton, byLabel, click, find, type, waitForText } from "../e2e/support/page.mjs";
import { branchesMeasure, hunkView, probe, writeHunkFile } from "./page.mjs";

const repo = process.argv[2];
const runs = Number(process.argv[3] ?? 1);
if (!repo || !existsSync(join(repo, ".git"))) {
  console.error("usage: node bench/hunk_view.mjs REPO [RUNS]   (make REPO with bench/make_repo.py)");
  process.exit(2);
}
const MANY_BRANCHES = 5000;
const git = (...args) => execFileSync("git", ["-C", repo, ...args], { encoding: "utf8", maxBuffer: 1 << 28 });
const ms = (x) => (x === undefined || x === null ? "-" : `${x.toFixed(0)} ms`);

const tips = git("rev-list", "--max-count=200", "HEAD").trim().split("\n");
const refs = Array.from({ length: MANY_BRANCHES }, (_, i) => `refs/heads/bench/b${String(i).padStart(4, "0")}`);
const updateRefs = (lines) => execFileSync("git", ["-C", repo, "update-ref", "--stdin"], { input: lines.join("\n") + "\n" });

async function session(display) {
  const home = makeHome();
  const app = await Session.start({ display, home });
  try {
    await app.post("/timeouts", { script: 600000 });
    await waitForText(app, "choose a folder", 30000);
    const field = await app.post("/elements", { using: "xpath", value: byLabel("repository path") });
    if (field.length === 0) await click(app, byButton("or paste a path instead"));
    writeHunkFile();
    await type(app, byLabel("repository path"), repo);
    await click(app, byButton("open"));
    await find(app, `//*[@data-row-hash]`, 60000);
    await probe(app);
    const hunk = await hunkView(app);
    const branches = await branchesMeasure(app);
    return { hunk, branches };
  } finally {
    await app.close().catch(() => {});
    home.remove();
  }
}

updateRefs(refs.map((ref, i) => `create ${ref} ${tips[i % tips.length]}`));
const display = await startDisplay();
const results = [];
try {
  for (let i = 0; i < runs; i++) results.push(await session(display.display));
} finally {
  display.stop();
  updateRefs(refs.map((ref) => `delete ${ref}`));
}

const line = (label, ...cells) => console.log(`${label.padEnd(70)} ${cells.map((c) => String(c).padStart(12)).join(" ")}`);
const both = (a, b) => `${ms(a)} / ${ms(b)}`;
console.log(`\nhunk view, ${results[0].hunk.lines} selectable lines, ${results[0].hunk.mounted} rows in the document on opening`);
line("figure (one column a window session)", ...results.map((_, i) => `run ${i + 1}`));
line("row clicked to hunk view drawn", ...results.map((r) => ms(r.hunk.open)));
line("  file_hunks (call to answer)", ...results.map((r) => ms(r.hunk.openCall)));
line("  its answer to drawn", ...results.map((r) => ms(r.hunk.openDrawn)));
// git's own diff of the same change, after the window sessions (the machine's load may differ from theirs).
const diffMs = [];
const changed = writeHunkFile();
try {
  for (let i = 0; i < 5; i++) {
    const t0 = performance.now();
    execFileSync("git", ["-C", repo, "diff", "--", changed], { maxBuffer: 1 << 28 });
    diffMs.push(performance.now() - t0);
  }
} finally {
  git("checkout", "--", changed);
}
line("git diff of that file (median of 5, after the runs)", ms([...diffMs].sort((a, b) => a - b)[2]));
line("longest frame while opening", ...results.map((r) => ms(r.hunk.openLongest)));
line("one line's checkbox: click to drawn (median of 5)", ...results.map((r) => ms(r.hunk.single)));
line("frames selecting single lines: longest / 95th percentile", ...results.map((r) => both(r.hunk.singleLongest, r.hunk.singleP95)));
line("select link, all lines: click to all drawn (worse of 2)", ...results.map((r) => ms(r.hunk.all)));
line("frames selecting all: longest / 95th percentile", ...results.map((r) => both(r.hunk.allLongest, r.hunk.allP95)));
line("frames scrolling the hunk, 200 px a frame: longest / 95th percentile", ...results.map((r) => both(r.hunk.scrolled, r.hunk.scrolledP95)));
console.log(`\nbranches tab, ${MANY_BRANCHES} branches added to the repository's own`);
line("tab clicked to list drawn", ...results.map((r) => ms(r.branches.draw)));
line("frames while drawing: longest / 95th percentile", ...results.map((r) => both(r.branches.drawLongest, r.branches.drawP95)));
line("longest frame typing a branch name (checked on every key)", ...results.map((r) => ms(r.branches.typing)));
line("longest frame scrolling the list", ...results.map((r) => ms(r.branches.scrolled)));
line("picker focused to its options in; longest frame", ...results.map((r) =>
  r.branches.picker ? `${ms(r.branches.picker.took)}; ${ms(r.branches.picker.longest)}` : "-"));
console.log(`load average: ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
