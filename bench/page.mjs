// Benchmark (not a test): the real program in its real window, under Xvfb and driven over WebDriver, on the
// generated repository of bench/make_repo.py, without and with a commit-graph file, beside plain git's log
// command line of the graph and tig's first screen measured in the same run. Run through bench/page.
//
//   node bench/page.mjs REPO [--skip-views] [--only-refresh] [--only-paging] [--only-staging] [--idle | --only-idle]
//                    [--idle-seconds=N] [--hunk-lines=N] [--only-first-open[=N]]
//
// What is timed happens in the page: a probe wraps the bridge's postMessage to see every call go out and
// its answer come back, and watches frames with requestAnimationFrame (and long tasks where WebKit reports
// them). "Drawn" is the first frame after the awaited content is in the document. The longest frame is the
// longest gap between two animation frames while the interaction runs: 16.7 ms when nothing holds the
// window up.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, readFileSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

import { Session, descendants, makeHome, startDisplay, waitFor } from "../e2e/support/session.mjs";
import { byButton, byLabel, click, find, run, type, waitForNoText, waitForText, xpathText } from "../e2e/support/page.mjs";

const repo = process.argv[2];
const skipViews = process.argv.includes("--skip-views");
// Only the opening, the refreshes and the watcher's polls: a quick look after a change to the engine.
const onlyRefresh = process.argv.includes("--only-refresh");
// Only the opening and the paging up to 3,000 commits.
const onlyPaging = process.argv.includes("--only-paging");
// Only the opening, the hunk view, the branches tab and the staging area.
const onlyViews = process.argv.includes("--only-views");
// Only the opening and the staging area with 5,000 and 20,000 changed files.
const onlyStaging = process.argv.includes("--only-staging");
// The processor time of an idle minute, on the start screen and with the repository open, the window in use, in
// the background and hidden (--idle adds it to the run; --only-idle measures nothing else).
const onlyIdle = process.argv.includes("--only-idle");
const withIdle = onlyIdle || process.argv.includes("--idle");
const IDLE_SECONDS = Number(process.argv.find((a) => a.startsWith("--idle-seconds="))?.split("=")[1] ?? 20);
// --only-first-open=N: only the first open of N new windows (each its page's start and one open), beside git's
// graph command line and tig's first screen, each step's median over the windows.
const firstOpenWindows = Number(process.argv.find((a) => a.startsWith("--only-first-open"))?.split("=")[1] ?? 0) ||
  (process.argv.includes("--only-first-open") ? 5 : 0);
// --with-graph-only / --without-graph-only: one of the two repository states.
const modes = process.argv.includes("--with-graph-only") ? [true] : process.argv.includes("--without-graph-only") ? [false] : [false, true];
// bench/hunk_view.mjs imports the hunk and branches steps from here without running the whole benchmark.
const isMain = process.argv[1] !== undefined && import.meta.url === pathToFileURL(process.argv[1]).href;
if (isMain && (!repo || !existsSync(join(repo, ".git")))) {
  console.error("usage: node bench/page.mjs REPO [--skip-views]   (make REPO with bench/make_repo.py)");
  process.exit(2);
}
const here = new URL(".", import.meta.url).pathname;
const commitGraphFile = join(repo, ".git/objects/info/commit-graph");
const OPENS = 3;
const REFRESHES = 5;
const LOADED = 3000;
// --hunk-lines=N: the size of the hunk view's change (bench/hunk_view.mjs takes it too).
const HUNK_LINES = Number(process.argv.find((a) => a.startsWith("--hunk-lines="))?.split("=")[1] ?? 10_000);
const MANY_BRANCHES = 5000;

const git = (...args) => execFileSync("git", ["-C", repo, ...args], { encoding: "utf8", maxBuffer: 1 << 28 });
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
/** The load averages over one, five and fifteen minutes, as the kernel gives them. */
const loadAverage = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
const ms = (x) => (x === undefined || x === null ? "-" : `${x.toFixed(0)} ms`);

// ---- the page probe ----------------------------------------------------------------------------------

const PROBE = `
  if (window.__bench) return true;
  // The handler's postMessage cannot be replaced (the window seals it), so a stand-in takes the handler's
  // name and passes every message on to the sealed one. The probe holds on to the objects it changed: an
  // object no script refers to may be collected and made afresh, without the stand-in.
  const handlers = window.webkit.messageHandlers;
  const handler = handlers.quarvel;
  const post = handler.postMessage.bind(handler);
  const bench = (window.__bench = { calls: [], frames: null, longTasks: [], clicks: [],
    held: [window.webkit, handlers] });
  const standIn = {};
  Object.defineProperty(handlers, "quarvel", { configurable: true, value: standIn });
  standIn.postMessage = (message) => {
    const { cmd, args } = JSON.parse(message);
    const call = { cmd, limit: args && args.limit, start: performance.now(), end: null };
    bench.calls.push(call);
    if (bench.onCall) bench.onCall();
    const answer = post(message);
    const ended = () => { call.end = performance.now(); if (bench.onCall) bench.onCall(); };
    Promise.resolve(answer).then((text) => {
      ended();
      if (cmd === "repo_fingerprint") call.answer = text;
    }, ended);
    return answer;
  };
  document.addEventListener("click", (e) => bench.clicks.push({ at: performance.now(),
    text: (e.target.closest("button,li,[role=tab]") || e.target).textContent.trim().slice(0, 40) }), true);
  bench.watch = () => {
    const frames = (bench.frames = [performance.now()]);
    const tick = () => { if (bench.frames === frames) { frames.push(performance.now()); requestAnimationFrame(tick); } };
    requestAnimationFrame(tick);
  };
  bench.stop = (from = -Infinity, to = Infinity) => {
    const frames = bench.frames || [];
    bench.frames = null;
    return bench.framesOf(frames, from, to);
  };
  // The frames watched so far, between from and to, while the watch goes on.
  bench.peek = (from = -Infinity, to = Infinity) => bench.framesOf(bench.frames || [], from, to);
  bench.framesOf = (frames, from, to) => {
    const gaps = [];
    for (let i = 1; i < frames.length; i++)
      if (frames[i] >= from && frames[i - 1] <= to) gaps.push(frames[i] - frames[i - 1]);
    gaps.sort((a, b) => a - b);
    const longest = gaps.length ? gaps[gaps.length - 1] : 0;
    const p95 = gaps.length ? gaps[Math.min(gaps.length - 1, Math.floor(gaps.length * 0.95))] : 0;
    const tasks = bench.longTasks.filter((t) => t.startTime + t.duration >= from && t.startTime <= to);
    return { longest, p95, frames: frames.length, longTask: tasks.reduce((m, t) => Math.max(m, t.duration), 0) };
  };
  // The time of the first frame drawn after check() holds, checked after every mutation and every frame.
  bench.drawn = (check, timeoutMs = 120000) => new Promise((resolve, reject) => {
    const limit = setTimeout(() => { observer.disconnect(); reject(new Error("timed out")); }, timeoutMs);
    let seen = false;
    const look = () => {
      if (seen || !check()) return;
      seen = true;
      observer.disconnect();
      clearTimeout(limit);
      const present = performance.now();
      requestAnimationFrame(() => setTimeout(() => resolve({ present, drawn: performance.now() })));
    };
    const observer = new MutationObserver(look);
    observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    const frame = () => { if (!seen) { look(); requestAnimationFrame(frame); } };
    frame();
  });
  // The time check() first holds, looked at after every mutation, every call going out or answered and every
  // frame; null after timeoutMs.
  bench.until = (check, timeoutMs = 60000) => new Promise((resolve) => {
    let done = false;
    const finish = (at) => {
      if (done) return;
      done = true;
      observer.disconnect();
      clearTimeout(limit);
      if (bench.onCall === look) bench.onCall = null;
      resolve(at);
    };
    const look = () => { if (!done && check()) finish(performance.now()); };
    const observer = new MutationObserver(look);
    observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    const limit = setTimeout(() => finish(null), timeoutMs);
    bench.onCall = look;
    const frame = () => { if (!done) { look(); requestAnimationFrame(frame); } };
    frame();
  });
  bench.longTaskSupport = typeof PerformanceObserver !== "undefined" &&
    (PerformanceObserver.supportedEntryTypes || []).includes("longtask");
  if (bench.longTaskSupport)
    new PerformanceObserver((list) => bench.longTasks.push(...list.getEntries())).observe({ entryTypes: ["longtask"] });
  bench.scroller = () => {
    let best = null;
    for (const e of document.querySelectorAll("main *"))
      if (e.scrollHeight > e.clientHeight + 10 && (!best || e.scrollHeight > best.scrollHeight)) best = e;
    return best;
  };
  return true;`;

// An async script in the page whose failure fails the step, with the page's own message.
async function inPage(app, body, ...args) {
  let answer;
  try {
    answer = await app.executeAsync(body, ...args);
  } catch (error) {
    error.message += ` (in: ${body.slice(0, 120)})`;
    throw error;
  }
  if (answer && typeof answer === "object" && "scriptError" in answer) throw new Error(`in the page: ${answer.scriptError}`);
  return answer;
}

export const probe = (app) => run(app, PROBE);
const now = (app) => run(app, "return performance.now();");
const calls = (app, since = 0) => run(app, "return window.__bench.calls.filter((c) => c.start >= arguments[0]);", since);

// ---- the program's processes -------------------------------------------------------------------------

function processTree(app) {
  return descendants(app.programPids[0]);
}

function memory(app) {
  const rows = [];
  for (const pid of processTree(app)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
      rows.push({ comm: readFileSync(`/proc/${pid}/comm`, "utf8").trim(), rss: kb("Rss") / 1024, pss: kb("Pss") / 1024 });
    } catch {}
  }
  return {
    rows,
    rss: rows.reduce((a, r) => a + r.rss, 0),
    pss: rows.reduce((a, r) => a + r.pss, 0),
  };
}

// Processor time of the program's processes, the git children they have waited for included (clock ticks).
function cpuMs(app) {
  let ticks = 0;
  for (const pid of processTree(app)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]);
    } catch {}
  }
  return ticks * 10;
}

/** Processor time of each of the program's processes so far (ms): the program itself, the git children it has
 *  waited for, the view's web and network processes, and anything else under it. */
function cpuByProcess(app) {
  const out = { program: 0, git: 0, web: 0, network: 0, other: 0 };
  for (const pid of processTree(app)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const own = (Number(f[11]) + Number(f[12])) * 10;
      const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      if (comm === "quarvel") {
        out.program += own;
        out.git += (Number(f[13]) + Number(f[14])) * 10;
      } else if (comm.startsWith("WebKitWebProces")) out.web += own;
      else if (comm.startsWith("WebKitNetworkPr")) out.network += own;
      else out.other += own;
    } catch {}
  }
  return out;
}

// ---- the steps ---------------------------------------------------------------------------------------

const rowsDrawn = `document.querySelectorAll("[data-row-hash]").length > 0`;

/** Enters the path on the start screen; answers the time from the click on "open" to the graph drawn. */
async function openRepository(app) {
  await waitForText(app, "choose a folder", 30000);
  const field = await app.post("/elements", { using: "xpath", value: byLabel("repository path") });
  if (field.length === 0) await click(app, byButton("or paste a path instead"));
  await type(app, byLabel("repository path"), repo);
  await probe(app);
  // The graph of the repository opened before stays in the document until the new one is stored: drawn
  // means a graph call made after the click has answered and rows are in the document.
  await run(app, `const b = window.__bench; b.watch(); b.pending = b.drawn(() => {
    const click = b.clicks.filter((c) => c.text === "open").pop();
    return click && b.calls.some((c) => c.cmd === "commit_graph" && c.start >= click.at && c.end !== null) && ${rowsDrawn};
  });`);
  const before = await now(app);
  await click(app, byButton("open"));
  const result = await inPage(app, `const b = window.__bench; const t = await b.pending;
    const click = b.clicks.filter((c) => c.at >= args[0] && c.text === "open").pop();
    return { ...t, click: click.at, frames: b.stop(click.at, t.drawn) };`, before);
  const list = await calls(app, result.click);
  const graphCall = list.find((c) => c.cmd === "commit_graph");
  // Each call of the open, from the click: when it went out and when its answer came back.
  const steps = {};
  for (const cmd of OPEN_STEPS) {
    const call = list.find((c) => c.cmd === cmd && c.end !== null);
    if (call) steps[cmd] = { start: call.start - result.click, end: call.end - result.click };
  }
  const answered = Math.max(...REFRESH_CALLS.map((cmd) => steps[cmd]?.end ?? 0));
  return {
    total: result.drawn - result.click,
    graphCall: graphCall && graphCall.end - graphCall.start,
    render: graphCall && result.drawn - graphCall.end,
    steps,
    // From the last answer of the refresh to the graph drawn: the page's own part.
    drawnAfterAnswers: result.drawn - result.click - answered,
    longest: result.frames.longest,
  };
}

// The calls an open makes, in the order they go out: the open itself, then the refresh.
const REFRESH_CALLS = ["commit_graph", "status", "list_branches", "list_stashes"];
const OPEN_STEPS = ["open_repo", "repo_fingerprint", ...REFRESH_CALLS];

const ticksPerSecond = 100; // USER_HZ on Linux
const bootTimeMs = Number(/btime (\d+)/.exec(readFileSync("/proc/stat", "utf8"))[1]) * 1000;

/** When a process started, in ms since the epoch (from /proc, to the clock tick). */
function processStartMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return bootTimeMs + (Number(fields[19]) / ticksPerSecond) * 1000;
}

/**
 * The page's start in a new window: from the program's process start to the page's navigation, to its script
 * having run (DOMContentLoaded, which waits for the module script), and to its first content, which the page
 * shows only once its first call (check_git_available) has answered. The root is polled every few milliseconds.
 */
async function pageStart(app) {
  const started = processStartMs(app.programPids[0]);
  const seen = await waitFor("the page's first content", async () =>
    run(app, `const r = document.getElementById("root");
      if (!r || r.childNodes.length === 0) return null;
      const nav = performance.getEntriesByType("navigation")[0];
      return { origin: performance.timeOrigin, now: performance.now(), loaded: nav ? nav.domContentLoadedEventEnd : null };`),
    30000, 5);
  return {
    navigation: seen.origin - started,
    scriptRun: seen.loaded === null ? null : seen.origin + seen.loaded - started,
    firstContent: seen.origin + seen.now - started,
  };
}

async function switchRepo(app) {
  await click(app, byButton("switch repo"));
  await waitForText(app, "choose a folder");
}

// ---- the graph's history: new states, commits made outside -------------------------------------------

const BENCH_BRANCH = "refs/heads/bench/new-state";

/** A commit on top of HEAD's branch made outside, as a commit would make it (same tree, so the working tree stays clean). */
function commitOutside(serial) {
  const head = git("rev-parse", "HEAD").trim();
  const commit = execFileSync("git", ["-C", repo, "commit-tree", "-p", head, "-m", `bench commit ${serial}`, `${head}^{tree}`],
    { encoding: "utf8" }).trim();
  git("update-ref", "HEAD", commit, head);
  return head;
}

/** The repository opened in a state the window has not met: a branch made outside at an older commit while the start screen shows. */
async function openNewState(app, serial) {
  await switchRepo(app);
  git("update-ref", `${BENCH_BRANCH}-${serial}`, `HEAD~${5 + serial}`);
  return openRepository(app);
}

/** Commits made outside (the watcher sees HEAD move): the refresh each starts, with the history 30 deep. */
async function refreshesAfterCommits(app, count) {
  const before = git("rev-parse", "HEAD").trim();
  const out = [];
  try {
    for (let i = 0; i < count; i++) out.push(await refreshOnce(app, i, () => commitOutside(i)));
  } finally {
    git("update-ref", "HEAD", before);
  }
  return out;
}

function dropBenchBranches() {
  const refs = git("for-each-ref", "--format=%(refname)", "refs/heads/bench/").split("\n").filter((r) => r.startsWith(`${BENCH_BRANCH}-`));
  if (refs.length) execFileSync("git", ["-C", repo, "update-ref", "--stdin"], { input: refs.map((r) => `delete ${r}\n`).join("") });
}

/** A change made outside (an untracked file comes or goes, or `change` when given), found by the watcher: the refresh it starts. */
async function refreshOnce(app, serial, change) {
  const file = join(repo, "bench-refresh.txt");
  const since = await now(app);
  // The fingerprint before the change: the first poll answering another one is the poll that found it.
  const unchanged = await run(app, `const seen = window.__bench.calls.filter((c) => c.cmd === "repo_fingerprint" && c.answer !== undefined);
    return seen.length ? seen[seen.length - 1].answer : null;`);
  await run(app, "window.__bench.watch();");
  if (change) change();
  else if (serial % 2 === 0) writeFileSync(file, `refresh ${serial}\n`);
  else unlinkSync(file);
  // Waited for in the page: one WebDriver command instead of a poll every few milliseconds.
  const list = await inPage(app, `const b = window.__bench; const deadline = performance.now() + 30000;
    while (performance.now() < deadline) {
      const made = b.calls.filter((c) => c.start >= args[0]);
      const graph = made.findIndex((c) => c.cmd === "commit_graph");
      if (graph >= 0) {
        const parts = ["commit_graph", "status", "list_branches", "list_stashes"].map((cmd) =>
          made.slice(graph - 1).find((c) => c.cmd === cmd));
        if (parts.every((c) => c && c.end !== null)) {
          let fingerprint = graph - 1;
          while (fingerprint >= 0 && made[fingerprint].cmd !== "repo_fingerprint") fingerprint--;
          const found = made.find((c) => c.cmd === "repo_fingerprint" && c.answer !== undefined && c.answer !== args[1]);
          return { fingerprint: made[fingerprint], parts, found };
        }
      }
      await new Promise((r) => setTimeout(r, 20));
    }
    throw new Error("no refresh came");`, since, unchanged);
  if (list.scriptError) throw new Error(`the watcher's refresh: ${list.scriptError}`);
  const answered = Math.max(...list.parts.map((c) => c.end));
  // The views are drawn in the first frame after the last answer (React renders before that frame).
  const drawn = await inPage(app, `await new Promise((r) => setTimeout(r, 100));
    const b = window.__bench; const frames = b.frames.slice(); const f = b.stop(args[0], Infinity);
    return { drawn: frames.find((t) => t > args[1]), longest: f.longest };`, list.fingerprint.start, answered);
  return {
    total: drawn.drawn - list.fingerprint.start,
    // From the answer of the poll that found the change: what the refresh itself adds, however it reads.
    sinceFound: list.found ? drawn.drawn - list.found.end : undefined,
    calls: answered - list.fingerprint.start,
    fingerprint: list.fingerprint.end - list.fingerprint.start,
    parts: Object.fromEntries(list.parts.map((c) => [c.cmd, c.end - c.start])),
    longest: drawn.longest,
  };
}

/** The watcher's polls while nothing changes: their time, and the processor time of the program's processes. */
async function idlePolls(app, seconds = 15) {
  const since = await now(app);
  const cpu0 = cpuMs(app);
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const cpu1 = cpuMs(app);
  const made = await calls(app, since);
  const polls = made.filter((c) => c.cmd === "repo_fingerprint" && c.end !== null);
  return {
    polls: polls.length,
    others: made.length - polls.length,
    wall: polls.length ? median(polls.map((c) => c.end - c.start)) : undefined,
    cpu: polls.length ? (cpu1 - cpu0) / polls.length : undefined,
  };
}

/**
 * Processor time per idle minute of each process, the window left alone for IDLE_SECONDS in each of three states:
 * in use (shown and focused), in the background (shown, another window has the keyboard) and hidden (unmapped).
 * The window is moved between them through Xlib (bench/x_window.py), as a desktop would.
 *
 * An idle minute is one in which the user does nothing, after the work of their last input has ended: each sample
 * starts once IDLE_REST_MS have passed since the bench's last input (a click, typing, the window moved between
 * states; the page's loops go on for 3 s after an input and then rest) and then the window has not been drawn for
 * IDLE_STILL_MS (or IDLE_SETTLE_MAX_MS have passed, which the output says). That wait and its processor time are
 * reported beside the sample. Within the sample the processes' time is read every second from /proc and the
 * window's updates are counted by the X server, so nothing in the page watches (or draws) while it is measured.
 */
const IDLE_REST_MS = 3500;
const IDLE_STILL_MS = 1500;
const IDLE_SETTLE_MAX_MS = 20000;
const IDLE_PARTS = ["program", "git", "web", "network", "other"];
const cpuTotal = (c) => IDLE_PARTS.reduce((a, k) => a + c[k], 0);

async function idleMinutes(app, display) {
  const xWindow = (what) => execFileSync("python3", [join(here, "x_window.py"), display, what]);
  const xWindowAsync = (...what) => new Promise((resolve) => {
    const child = spawn("python3", [join(here, "x_window.py"), display, ...what], { stdio: ["ignore", "pipe", "inherit"] });
    let text = "";
    child.stdout.on("data", (d) => (text += d));
    child.on("close", () => { try { resolve(JSON.parse(text)); } catch { resolve(null); } });
  });
  let inputAt = performance.now();
  const minute = async () => {
    const settleCpu = cpuTotal(cpuByProcess(app));
    const rest = IDLE_REST_MS - (performance.now() - inputAt);
    if (rest > 0) await new Promise((r) => setTimeout(r, rest));
    const still = await xWindowAsync("still", String(IDLE_STILL_MS / 1000), String((IDLE_SETTLE_MAX_MS - IDLE_REST_MS) / 1000));
    const settle = { after: (performance.now() - inputAt) / 1000, still: still?.still ?? false };
    const updates = xWindowAsync("damage", String(IDLE_SECONDS));
    const before = cpuByProcess(app);
    settle.cpu = cpuTotal(before) - settleCpu;
    const seconds = [];
    let last = before;
    for (let i = 0; i < IDLE_SECONDS; i++) {
      await new Promise((r) => setTimeout(r, 1000));
      const at = cpuByProcess(app);
      seconds.push(cpuTotal(at) - cpuTotal(last));
      last = at;
    }
    const load = readFileSync("/proc/loadavg", "utf8").split(" ")[0];
    return { ...Object.fromEntries(IDLE_PARTS.map((k) => [k, ((last[k] - before[k]) * 60) / IDLE_SECONDS])), load,
      seconds, settle, updates: await updates };
  };
  const moved = (what) => { xWindow(what); inputAt = performance.now(); };
  const out = {};
  out.focused = await minute();
  moved("unfocus");
  try {
    out.unfocused = await minute();
  } finally {
    moved("focus");
  }
  moved("hide");
  try {
    out.hidden = await minute();
  } finally {
    moved("show");
    moved("focus");
  }
  await new Promise((r) => setTimeout(r, IDLE_REST_MS));
  return out;
}

/** The first page's cost, and the median and the slowest of the others'. */
function pageSpread(costs) {
  const rest = costs.slice(1).sort((a, b) => a - b);
  return { first: costs[0], median: rest[Math.floor(rest.length / 2)], slowest: rest.at(-1) };
}

/**
 * Pages the graph up from 30 commits to LOADED by scrolling to its end, every page in one script in the page, as
 * a person holding End would: each page is asked for by the page itself (its footer's observer, once the scroll
 * has brought the footer within reach), and the script scrolls to the new end as soon as the answer's rows are in
 * the document, with no WebDriver round trip between two pages. Timed: from the first scroll to the frame that
 * draws the last page; per page, the scroll to the page's call (the observer's delay), the call to its answer, and
 * the answer to its rows in the document (parsing, mapping, the graph's model, the render) and to its frame.
 */
async function pageUp(app) {
  const out = await inPage(app, `const b = window.__bench;
    const s = b.scroller();
    const graphCalls = () => b.calls.filter((c) => c.cmd === "commit_graph");
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    const canvas = () => document.querySelector("[data-row-hash]")?.parentElement ?? null;
    const pages = [];
    let nudges = 0;
    b.watch();
    const started = performance.now();
    for (;;) {
      const count = graphCalls().length;
      const height = canvas()?.style.height;
      const scrolled = performance.now();
      s.scrollTop = s.scrollHeight;
      let call;
      let nudged = 0;
      // No page asked for within 5 s while the footer is in view: scroll away and back, as a person would.
      while (!(call = graphCalls()[count])) {
        if (nudged >= 12) { b.stop(); return { pages, nudges, stoppedAt: pages.at(-1)?.limit ?? 0 }; }
        await b.until(() => graphCalls().length > count, 5000);
        if (graphCalls().length > count) break;
        nudged++;
        nudges++;
        s.scrollTop = s.scrollHeight - s.clientHeight - 3000;
        await frame(); await frame();
        s.scrollTop = s.scrollHeight;
      }
      call = graphCalls()[count];
      await b.until(() => call.end !== null);
      // The answer stored: the canvas has the height of its rows.
      const stored = await b.until(() => { const c = canvas(); return c !== null && c.style.height !== height; });
      if (stored === null || call.end === null) { b.stop(); return { pages, nudges, stoppedAt: pages.at(-1)?.limit ?? 0 }; }
      const page = { limit: call.limit, nudged, asked: call.start - scrolled, start: call.start, end: call.end,
                     call: call.end - call.start, stored: stored - call.end, drawn: null };
      pages.push(page);
      const drawn = new Promise((r) => requestAnimationFrame(() => setTimeout(() => r((page.drawn = performance.now() - call.end)))));
      if (call.limit >= ${LOADED}) {
        await drawn;
        const all = b.peek(started, Infinity);
        const f = b.stop(call.start, Infinity);
        return { pages, nudges, total: performance.now() - started, longest: f.longest, longestAll: all.longest,
                 p95All: all.p95 };
      }
    }`);
  if (out.total === undefined) throw new Error(`paging stopped at ${out.stoppedAt} commits`);
  const last = out.pages.at(-1);
  const sum = (key) => out.pages.reduce((a, p) => a + (p[key] ?? 0), 0);
  return {
    call: last.call, longest: out.longest, longestAll: out.longestAll, p95All: out.p95All, total: out.total, start: last.start, end: last.end,
    drawnAt: last.end + last.drawn, nudges: out.nudges, pages: out.pages.length,
    sums: { asked: sum("asked"), call: sum("call"), stored: sum("stored") },
    lastSteps: { asked: last.asked, stored: last.stored, drawn: last.drawn },
    // Each page from its call to its frame drawn.
    perPage: pageSpread(out.pages.map((p) => p.call + (p.drawn ?? 0))),
    // The same split in two: the answer to its rows in the document (the page's script), and those to drawn.
    perPageSteps: [pageSpread(out.pages.map((p) => p.stored)), pageSpread(out.pages.map((p) => p.drawn - p.stored))],
  };
}

/** Hovers a run of commits with the pointer; the longest frame meanwhile. */
async function hover(app) {
  // Back at the top, the rows there are drawn once the list has seen the scroll: wait for them.
  const points = await inPage(app, `const b = window.__bench; const s = b.scroller(); s.scrollTop = 0;
    const inView = () => {
      const out = [];
      for (const row of document.querySelectorAll("[data-row-hash]")) {
        const r = row.getBoundingClientRect();
        if (r.top > 80 && r.bottom < innerHeight - 60 && r.height > 0) out.push([Math.round(r.left + Math.min(200, r.width / 2)), Math.round(r.top + r.height / 2)]);
      }
      return out;
    };
    await b.until(() => inView().length > 0, 10000);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const out = inView();
    if (out.length === 0) return { scriptError: \`no commit rows to hover (scrolled to \${s.scrollTop} of \${s.scrollHeight}, \${document.querySelectorAll("[data-row-hash]").length} rows mounted)\` };
    return out;`);
  const actions = [];
  for (let round = 0; round < 3; round++) {
    const order = round % 2 === 0 ? points : [...points].reverse();
    for (const [x, y] of order) {
      actions.push({ type: "pointerMove", duration: 40, origin: "viewport", x, y });
      actions.push({ type: "pause", duration: 30 });
    }
  }
  const start = await now(app);
  await run(app, "window.__bench.watch();");
  await app.post("/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
  const lit = await run(app, `return document.querySelectorAll("[data-row-hash]").length;`);
  const f = await run(app, "return window.__bench.stop(arguments[0]);", start);
  await app.post("/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
    actions: [{ type: "pointerMove", duration: 0, origin: "viewport", x: 5, y: 5 }] }] });
  await app.delete?.("/actions");
  return { moves: points.length * 3, rows: lit, longest: f.longest, longTask: f.longTask };
}

/** Scrolls the loaded graph: smoothly down and up (40 px a frame), then in jumps of half the history. */
async function scroll(app) {
  return app.executeAsync(`const b = window.__bench; const s = b.scroller();
    s.scrollTop = 0;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const room = s.scrollHeight - s.clientHeight - 2000; // stay clear of the end, where paging starts
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    b.watch();
    const t0 = performance.now();
    for (let y = 0; y < Math.min(room, 40 * 240); y += 40) { s.scrollTop = y; await frame(); }
    for (let y = s.scrollTop; y > 0; y -= 40) { s.scrollTop = y; await frame(); }
    const smooth = b.stop(t0);
    b.watch();
    const t1 = performance.now();
    for (const part of [0.5, 0.1, 0.9, 0.3, 0.7, 0]) { s.scrollTop = room * part; await frame(); await frame(); }
    const jumps = b.stop(t1);
    return { smooth: smooth.longest, smoothFrames: smooth.frames, jumps: jumps.longest, longTask: Math.max(smooth.longTask, jumps.longTask) };`);
}

/** A tracked file rewritten with HUNK_LINES new lines: the hunk view opening, and lines being selected. */
/** Rewrites the tracked file of the hunk view's step with HUNK_LINES new lines; answers its path. */
export function writeHunkFile() {
  const path = "src00/mod00/file00.txt";
  const lines = Array.from({ length: HUNK_LINES }, (_, i) => `changed line ${i} of the benchmark's big hunk`).join("\n");
  writeFileSync(join(repo, path), lines + "\n");
  return path;
}

export async function hunkView(app) {
  const path = writeHunkFile();
  try {
    await click(app, `//nav[@aria-label="commands"]//button[normalize-space(.)="commit"]`);
    // The whole row opens the file (its path's own box reads as hidden to WebDriver, squeezed as it is).
    const row = `//li[.//input[@aria-label=${JSON.stringify(path)}]]`;
    await find(app, row, 20000);
    await run(app, "window.__bench.watch(); window.__bench.pending = window.__bench.drawn(() => document.querySelectorAll('[data-line]').length > 0);");
    const before = await now(app);
    await click(app, row);
    const open = await inPage(app, `const b = window.__bench; const t = await b.pending;
      const click = b.clicks.filter((c) => c.at >= args[0]).pop();
      // Rows out of reach are not in the document: the count is the stage button's "stage k/m lines".
      const stage = document.querySelector('[data-hunk] button[data-action="stage"]');
      const read = b.calls.find((c) => c.cmd === "file_hunks" && c.start >= click.at && c.end !== null);
      return { total: t.drawn - click.at, longest: b.stop(click.at).longest,
               call: read ? read.end - read.start : null, drawnAfterAnswer: read ? t.drawn - read.end : null,
               lines: parseInt((stage ? stage.textContent : "").split("/")[1] ?? "0", 10),
               mounted: document.querySelectorAll("[data-line]").length };`, before);

    // Single lines: five checkboxes clicked one after another, each until it shows its new state.
    const single = [];
    const singleP95 = [];
    let singleLongest = 0;
    for (const n of [3, 40, 400, 4000, 9000]) {
      const box = `//input[@data-line="${n}"]`;
      // Scrolled to by its place (rows have one height), since a row out of reach is not in the document yet.
      await inPage(app, `const s = window.__bench.scroller();
        const list = document.querySelector("[data-hunk] > div:last-child");
        s.scrollTop += list.getBoundingClientRect().top + ${n} * 19.2 - innerHeight / 2;
        const frame = () => new Promise((r) => requestAnimationFrame(r));
        while (!document.querySelector('input[data-line="${n}"]')) await frame();
        document.querySelector('input[data-line="${n}"]').scrollIntoView({ block: "center" });
        await frame(); await frame();`);
      const was = await run(app, `return document.querySelector('input[data-line="${n}"]').checked;`);
      const t0 = await now(app);
      await run(app, "window.__bench.watch();");
      await click(app, box);
      const t = await inPage(app, `const b = window.__bench;
        const done = await b.drawn(() => document.querySelector('input[data-line="${n}"]').checked !== args[1]);
        const click = b.clicks.filter((c) => c.at >= args[0]).pop();
        const f = b.stop(click.at);
        return { took: done.drawn - click.at, longest: f.longest, p95: f.p95 };`, t0, was);
      single.push(t.took);
      singleLongest = Math.max(singleLongest, t.longest);
      singleP95.push(t.p95);
    }

    // The hunk's select link: every line off, then every line on again.
    const all = [];
    const allP95 = [];
    let allLongest = 0;
    for (let i = 0; i < 2; i++) {
      await run(app, `document.querySelector('[data-hunk] button[data-action="select"]').scrollIntoView({ block: "center" });`);
      const t0 = await now(app);
      await run(app, "window.__bench.watch();");
      // The single lines above left some unchecked, so the link first reads "select all".
      const wantChecked = await run(app, `return document.querySelector('[data-hunk] button[data-action="select"]').textContent.trim() === "select all";`);
      await click(app, `(//*[@data-hunk]//button[@data-action="select"])[1]`);
      const t = await inPage(app, `const b = window.__bench;
        const done = await b.drawn(() => [...document.querySelectorAll('[data-line]')].every((e) => e.checked === args[1]));
        await new Promise((r) => setTimeout(r, 300));
        const click = b.clicks.filter((c) => c.at >= args[0]).pop();
        const f = b.stop(click.at);
        return { took: done.drawn - click.at, longest: f.longest, p95: f.p95 };`, t0, wantChecked);
      all.push(t.took);
      allLongest = Math.max(allLongest, t.longest);
      allP95.push(t.p95);
    }

    // Scrolling the open hunk from the top, 200 px a frame, to its bottom or for 1,000 frames.
    const scrolled = await inPage(app, `const b = window.__bench; const s = b.scroller();
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      s.scrollTop = 0; await frame(); b.watch(); const t0 = performance.now();
      for (let y = 0; y < Math.min(s.scrollHeight, 200 * 1000); y += 200) { s.scrollTop = y; await frame(); }
      const f = b.stop(t0);
      return { longest: f.longest, p95: f.p95 };`);
    await click(app, `//button[contains(normalize-space(.), "back")]`).catch(() => {});
    return { lines: open.lines, mounted: open.mounted, open: open.total, openLongest: open.longest,
             openCall: open.call, openDrawn: open.drawnAfterAnswer, single: median(single), singleLongest,
             singleP95: Math.max(...singleP95), all: Math.max(...all), allLongest, allP95: Math.max(...allP95),
             scrolled: scrolled.longest, scrolledP95: scrolled.p95 };
  } finally {
    git("checkout", "--", path);
  }
}

const BRANCHES_TAB = `//*[@role="tab" and normalize-space(.)="branches"]`;

/** The branches tab, its list already loaded: drawing it, typing a name, scrolling, filling a picker's list. */
export async function branchesMeasure(app) {
  const tab = BRANCHES_TAB;
  await run(app, "window.__bench.watch(); window.__bench.pending = window.__bench.drawn(() => document.querySelectorAll('button[data-branch]').length > 0);");
  const t0 = await now(app);
  await click(app, tab);
  const draw = await inPage(app, `const b = window.__bench; const t = await b.pending;
    await new Promise((r) => setTimeout(r, 300));
    const click = b.clicks.filter((c) => c.at >= args[0]).pop();
    const f = b.stop(click.at);
    return { took: t.drawn - click.at, longest: f.longest, p95: f.p95, rows: document.querySelectorAll("button[data-branch]").length };`, t0);

  // Typing a new branch name: the name is checked on every key.
  const input = `//input[@placeholder="new-branch-name"]`;
  await find(app, input);
  await run(app, "window.__bench.watch();");
  const t1 = await now(app);
  await type(app, input, "bench/a-new-branch-name");
  await waitFor("the name to be typed", () => run(app, `return document.querySelector('input[placeholder="new-branch-name"]').value === "bench/a-new-branch-name";`));
  const typing = await run(app, "return window.__bench.stop(arguments[0]).longest;", t1);

  // Scrolling the list from top to bottom, 41 px a frame for 300 frames, then a jump to its end.
  const scrolled = await inPage(app, `const b = window.__bench;
    const list = document.querySelector("button[data-branch]").parentElement.closest("div");
    let s = list; while (s && s.scrollHeight <= s.clientHeight + 5) s = s.parentElement;
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    b.watch(); const t0 = performance.now();
    for (let i = 0; i < 300; i++) { s.scrollTop += 41; await frame(); }
    s.scrollTop = s.scrollHeight; await frame(); await frame();
    return b.stop(t0).longest;`);

  // A picker's list: its options are put in when it takes the focus.
  const select = `//select[@aria-label]`;
  const selects = await app.post("/elements", { using: "xpath", value: select });
  let picker = null;
  if (selects.length > 0) {
    await run(app, "window.__bench.watch();");
    const t2 = await now(app);
    await run(app, `document.querySelector("select[aria-label]").focus();`);
    const t = await inPage(app, `const b = window.__bench;
      const done = await b.drawn(() => document.querySelector("select[aria-label]").options.length > 100);
      return { took: done.drawn - args[0], longest: b.stop(args[0]).longest, options: document.querySelector("select[aria-label]").options.length };`, t2);
    await run(app, `document.querySelector("select[aria-label]").blur();`);
    picker = t;
  }
  return { draw: draw.took, drawLongest: draw.longest, drawP95: draw.p95, rows: draw.rows, typing, scrolled, picker };
}

/** MANY_BRANCHES local branches: the branches tab drawing them, typing a name, filling a picker's list. */
async function branchesTab(app) {
  const tab = BRANCHES_TAB;
  const hasTab = (await app.post("/elements", { using: "xpath", value: tab })).length > 0;
  if (!hasTab) return { missing: "this build has no tab bar to reach the branches tab" };
  const tips = git("rev-list", "--max-count=200", "HEAD").trim().split("\n");
  const lines = [];
  for (let i = 0; i < MANY_BRANCHES; i++) lines.push(`create refs/heads/bench/b${String(i).padStart(4, "0")} ${tips[i % tips.length]}`);
  execFileSync("git", ["-C", repo, "update-ref", "--stdin"], { input: lines.join("\n") + "\n" });
  try {
    // The watcher does not see refs: an untracked file makes it refresh, and the refresh brings the branches.
    const since = await now(app);
    writeFileSync(join(repo, "bench-branches.txt"), "branches\n");
    await waitFor("the refresh with the new branches", async () => {
      const made = await calls(app, since);
      return made.some((c) => c.cmd === "list_branches" && c.end !== null);
    }, 20000, 50);
    const list = await calls(app, since);
    const listed = list.find((c) => c.cmd === "list_branches");
    return { branches: MANY_BRANCHES + 301, listCall: listed.end - listed.start, ...(await branchesMeasure(app)) };
  } finally {
    execFileSync("git", ["-C", repo, "update-ref", "--stdin"], { input: lines.map((l) => l.replace(/^create (\S+) .*/, "delete $1")).join("\n") + "\n" });
    rmSync(join(repo, "bench-branches.txt"), { force: true });
  }
}

// ---- the staging area with thousands of changed files -------------------------------------------------

// The sizes of the staging area's step: that many of the working tree's tracked files are rewritten.
const STAGING_SIZES = [5000, 20000];
const tabOf = (name) => `//*[@role="tab" and normalize-space(.)=${xpathText(name)}]`;

/** Rewrites the first `count` tracked files (in git's order, the list's); answers their paths. */
function changeTrackedFiles(count) {
  const paths = git("ls-files", "-z").split("\0").filter(Boolean).slice(0, count);
  if (paths.length < count) throw new Error(`the repository tracks ${paths.length} files, fewer than ${count}`);
  for (const [i, path] of paths.entries()) writeFileSync(join(repo, path), `rewritten by the staging step, file ${i}\n`);
  return paths;
}

/** Puts the files back as HEAD has them, in the index and the working tree. */
function restoreTrackedFiles(paths) {
  execFileSync("git", ["-C", repo, "--literal-pathspecs", "checkout", "HEAD", "--pathspec-from-file=-", "--pathspec-file-nul"],
    { input: paths.join("\0") });
}

/**
 * One file's checkbox clicked: the time to the frame that draws its row checked with its new label, the calls in
 * between (the toggle's own, then the status it asks for), and the refresh the watcher starts next (the index
 * changed), up to its frame. The frames are watched throughout.
 */
async function toggleStaged(app, path, stage) {
  await run(app, "window.__bench.watch();");
  const since = await now(app);
  await click(app, `//input[@type="checkbox" and @aria-label=${xpathText(path)}]`);
  return inPage(app, `const b = window.__bench; const [since, path, stage] = args;
    const row = () => document.querySelector('li[data-path="' + CSS.escape(path) + '"]');
    const shown = () => { const r = row(); return r !== null && r.querySelector("input").checked === stage &&
      r.querySelectorAll("span")[2].textContent === (stage ? "staged" : "modified"); };
    const done = await b.drawn(shown, 60000);
    const click = b.clicks.filter((c) => c.at >= since).pop();
    const made = () => b.calls.filter((c) => c.start >= click.at);
    // A refresh posts its status and its graph one after the other, in one piece of script; the toggle asks
    // for its status alone.
    const beside = (c) => { const i = b.calls.indexOf(c); return [b.calls[i - 1], b.calls[i + 1]]; };
    const inRefresh = (c) => beside(c).some((n) => n && n.cmd === "commit_graph");
    const own = made().find((c) => c.cmd === (stage ? "stage_file" : "unstage_file"));
    const status = made().find((c) => c.cmd === "status" && own && c.start >= own.end && !inRefresh(c));
    const frames = b.peek(click.at, done.drawn);
    // The watcher's refresh: the toggle asks for no graph, so the first graph asked for after the click is the
    // refresh's, with its status beside it; both answered.
    const refreshed = () => {
      const graph = made().find((c) => c.cmd === "commit_graph");
      const read = graph && beside(graph).find((n) => n && n.cmd === "status");
      return graph && read && graph.end !== null && read.end !== null ? Math.max(graph.end, read.end) : false;
    };
    let follow = null;
    const answered = await b.until(refreshed, 15000);
    if (answered !== null) {
      const at = refreshed();
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 300)));
      const drawn = b.frames.find((t) => t > at);
      follow = { after: drawn - click.at, longest: b.peek(done.drawn).longest };
    }
    b.stop();
    // The calls from the click on, for a look at the JSON output when no refresh came. None need come: a poll
    // that read the tree before the toggle wrote the index takes the old state as its own, and the toggle's
    // status shows the new one, so a toggle back before the next poll finds the tree as that poll saw it.
    const list = made().map((c) => ({ cmd: c.cmd, start: c.start - click.at, end: c.end === null ? null : c.end - click.at }));
    return { took: done.drawn - click.at, longest: frames.longest, call: own.end - own.start,
             status: status.end - status.start, presentAfterStatus: done.present - status.end,
             drawnAfterStatus: done.drawn - status.end, follow, calls: list };`,
    since, path, stage);
}

/**
 * The staging area with `count` changed files: the commit tab clicked to its list drawn, one file staged and
 * unstaged by its checkbox, the list scrolled, and git's own status and add of the same tree beside them.
 */
async function stagingArea(app, display, count) {
  await click(app, tabOf("graph"));
  await find(app, `//*[@data-row-hash]`, 20000);
  const since = await now(app);
  const paths = changeTrackedFiles(count);
  try {
    // The watcher finds the change; the header counts the files once the refresh has stored them.
    await waitForText(app, `${count} uncommitted`, 120000);
    const refreshStatus = (await calls(app, since)).filter((c) => c.cmd === "status" && c.end !== null).pop();
    await run(app, `window.__bench.watch(); window.__bench.pending = window.__bench.drawn(() => document.querySelectorAll("li[data-path]").length > 0);`);
    const t0 = await now(app);
    await click(app, tabOf("commit"));
    const draw = await inPage(app, `const b = window.__bench; const t = await b.pending;
      await new Promise((r) => setTimeout(r, 300));
      const click = b.clicks.filter((c) => c.at >= args[0]).pop();
      const f = b.stop(click.at);
      return { took: t.drawn - click.at, present: t.present - click.at, longest: f.longest,
               rows: document.querySelectorAll("li[data-path]").length };`, t0);

    // A file in view, a few rows down: staged by its checkbox, then unstaged again.
    const path = paths[3];
    const staged = await toggleStaged(app, path, true);
    const unstaged = await toggleStaged(app, path, false);

    // Scrolling the list from the top, 40 px a frame for 300 frames; then jumps across it, each looked at two
    // frames later for a row under the window's middle.
    const scrolled = await inPage(app, `const b = window.__bench; const s = b.scroller();
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      s.scrollTop = 0; await frame(); await frame();
      b.watch(); const t0 = performance.now();
      for (let i = 0; i < 300; i++) { s.scrollTop += 40; await frame(); }
      const smooth = b.stop(t0);
      const list = document.querySelector("li[data-path]").parentElement;
      const room = list.offsetHeight - s.clientHeight;
      let blank = 0;
      b.watch(); const t1 = performance.now();
      for (const part of [0.5, 0.1, 0.9, 0.3, 0.7, 0]) {
        s.scrollTop = list.offsetTop + room * part; await frame(); await frame();
        const box = list.getBoundingClientRect();
        const under = document.elementFromPoint(box.left + 40, innerHeight / 2);
        if (box.top < innerHeight / 2 && box.bottom > innerHeight / 2 && !under?.closest("li[data-path]")) blank++;
      }
      const jumps = b.stop(t1);
      return { smooth: smooth.longest, smoothP95: smooth.p95, jumps: jumps.longest, blank };`);

    // git's own work on the same tree, the window in the background meanwhile so that its watcher asks nothing.
    const xWindow = (what) => execFileSync("python3", [join(here, "x_window.py"), display, what]);
    xWindow("unfocus");
    let status;
    const add = [];
    const restore = [];
    try {
      status = timeGit(["--no-optional-locks", "status", "--porcelain=v1", "-z"], 5);
      for (let i = 0; i < 5; i++) {
        add.push(timeGit(["--literal-pathspecs", "add", "--", path], 1));
        restore.push(timeGit(["--literal-pathspecs", "restore", "--staged", "--", path], 1));
      }
    } finally {
      xWindow("focus");
    }
    return { count, rows: draw.rows, refreshStatus: refreshStatus ? refreshStatus.end - refreshStatus.start : null,
             draw: draw.took, drawPresent: draw.present, drawLongest: draw.longest, staged, unstaged, scrolled,
             git: { status, add: median(add), restore: median(restore) },
             load: loadAverage() };
  } finally {
    restoreTrackedFiles(paths);
  }
}

/** The staging area's step at each size, the files put back after each. */
async function stagingSteps(app, display) {
  const out = [];
  for (const count of STAGING_SIZES) {
    step(`staging area, ${count} changed files`);
    out.push(await stagingArea(app, display, count));
    // The refresh after the files are back: the next size, and the next step, find the window as before.
    await waitForNoText(app, "uncommitted", 120000);
  }
  return out;
}

// ---- plain git and tig -------------------------------------------------------------------------------

// The engine's graph command lines (src/git/log.cc): one more than the window, to know whether there is more.
const graphLog = (limit) => ["log", "--branches", "--tags", "--remotes", "HEAD", "--topo-order", "--date=relative",
  `--max-count=${limit + 1}`, "--pretty=format:%H%x00%P%x00%<(100,trunc)%an%x00%ad%x00%<(500,trunc)%s%x00%D"];

function timeGit(args, runs = 5) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    const r = spawnSync("git", ["-C", repo, ...args], { stdio: ["ignore", "pipe", "ignore"], maxBuffer: 1 << 28 });
    if (r.status !== 0) throw new Error(`git ${args.join(" ")} failed`);
    times.push(performance.now() - t0);
  }
  return median(times);
}

function plainGit() {
  return {
    log30: timeGit(graphLog(30)),
    log3000: timeGit(graphLog(3000)),
    remotes: timeGit(["for-each-ref", "refs/remotes", "--format=%(objectname)"]),
    status: timeGit(["--no-optional-locks", "status", "--porcelain=v1", "-z"]),
    load: loadAverage(),
  };
}

function tigFirstScreen(...tigArgs) {
  // The first commit tig draws: HEAD's newest, or with --all the first of every ref's history in its order.
  const subject = git("log", "--topo-order", "-1", "--format=%s", ...tigArgs).trim();
  const out = execFileSync("python3", [join(here, "tig_first_screen.py"), repo, subject, "5", ...tigArgs], { encoding: "utf8" });
  return median(JSON.parse(out).runs);
}

// ---- the run -----------------------------------------------------------------------------------------

function setCommitGraph(on) {
  rmSync(commitGraphFile, { force: true });
  rmSync(join(repo, ".git/objects/info/commit-graphs"), { recursive: true, force: true });
  if (on) git("commit-graph", "write", "--reachable");
}

const step = (what) => console.error(`  ${new Date().toISOString().slice(11, 19)} ${what}`);

// One window session; what an earlier session of the same mode measured already is kept, so a session
// that ended early only leaves its remaining steps to the next one.
async function measure(display, withGraph, out) {
  setCommitGraph(withGraph);
  out.mode = withGraph ? "with a commit-graph file" : "without a commit-graph file";
  // The paging alone (--only-paging), the staging area alone (--only-staging) and the idle minutes alone
  // (--only-idle) leave git's and tig's figures out.
  if (!onlyPaging && !onlyStaging && !onlyIdle) {
    out.git ??= plainGit();
    out.tig ??= tigFirstScreen();
    // tig --all draws its first screen only once it has read every ref's history: on a loaded machine it
    // can miss the script's deadline, which leaves the figure out rather than the run.
    if (out.tigAll === undefined) {
      try {
        out.tigAll = tigFirstScreen("--all");
      } catch (error) {
        out.tigAll = null;
        console.error(`  tig --all: ${error.message.split("\n")[0].slice(0, 160)}`);
      }
    }
  }
  const home = makeHome();
  const app = await Session.start({ display, home });
  try {
    await app.post("/timeouts", { script: 600000 });
    out.pageStart ??= await pageStart(app);
    if (withIdle && !out.idleStart) {
      await waitForText(app, "choose a folder", 30000);
      step("idle minutes on the start screen");
      out.idleStart = await idleMinutes(app, display);
    }
    step("opening");
    const opens = [];
    for (let i = 0; i < (out.opens ? 1 : OPENS); i++) {
      if (i > 0) await switchRepo(app);
      opens.push(await openRepository(app));
    }
    out.opens ??= opens;
    if (onlyPaging) {
      step("paging up");
      out.memoryOpen = memory(app);
      out.page = await pageUp(app);
      out.memoryLoaded = memory(app);
      out.memoryEnd = memory(app);
      return out;
    }
    if (onlyStaging) {
      out.memoryOpen = memory(app);
      out.staging ??= await stagingSteps(app, display);
      out.memoryEnd = memory(app);
      return out;
    }
    if (!out.newStates && !onlyViews && !onlyIdle) {
      step("opening new states");
      const newStates = [];
      for (let i = 0; i < OPENS; i++) newStates.push(await openNewState(app, i));
      out.newStates = newStates;
    }
    await new Promise((r) => setTimeout(r, 2000));
    if (withIdle && !out.idleOpen) {
      step("idle minutes with the repository open");
      out.idleOpen = await idleMinutes(app, display);
    }
    if (onlyIdle) return out;
    if (!out.refreshes && !onlyViews) {
      step("refreshes");
      const refreshes = [];
      for (let i = 0; i < REFRESHES; i++) refreshes.push(await refreshOnce(app, i));
      rmSync(join(repo, "bench-refresh.txt"), { force: true });
      out.refreshes = refreshes;
    }
    if (!out.commitRefreshes && !onlyViews) {
      step("refreshes after commits");
      out.commitRefreshes = await refreshesAfterCommits(app, REFRESHES);
    }
    if (!out.idle && !onlyViews) {
      step("idle polls");
      out.idle = await idlePolls(app);
      out.memoryOpen = memory(app);
    }
    if (!out.scroll && !onlyRefresh && !onlyViews) {
      step("paging up");
      const page = await pageUp(app);
      const memoryLoaded = memory(app);
      const refreshLoaded = [await refreshOnce(app, 0), await refreshOnce(app, 1)];
      step("hover");
      const hovered = await hover(app);
      step("scroll");
      const scrolled = await scroll(app);
      Object.assign(out, { page, memoryLoaded, refreshLoaded: refreshLoaded[0], refreshLoaded2: refreshLoaded[1],
        hover: hovered, scroll: scrolled });
      out.longTaskSupport = await run(app, "return window.__bench.longTaskSupport;");
    }
    if (!skipViews && !onlyRefresh && withGraph) {
      if (!out.hunk) { step("hunk view"); out.hunk = await hunkView(app); }
      if (!out.branches) { step("branches"); out.branches = await branchesTab(app); }
      out.staging ??= await stagingSteps(app, display);
    }
    out.memoryEnd = memory(app);
  } finally {
    await app.close().catch(() => {});
    home.remove();
    rmSync(join(repo, "bench-refresh.txt"), { force: true });
    dropBenchBranches();
  }
  return out;
}

function report(results) {
  const line = (label, ...cells) => console.log(`${label.padEnd(62)} ${cells.map((c) => String(c).padStart(14)).join(" ")}`);
  console.log();
  line("figure (median where repeated)", ...results.map((r) => (r.mode.startsWith("without") ? "no c-graph" : "commit-graph")));
  line("window sessions needed (a crash of WebKit's automation ends one)", ...results.map((r) => r.attempts));
  line("tig: start to its first screen (5 runs)", ...results.map((r) => ms(r.tig)));
  line("git log (the graph's command line), 30 commits", ...results.map((r) => ms(r.git?.log30)));
  line("git log (the graph's command line), 3,000 commits", ...results.map((r) => ms(r.git?.log3000)));
  line("git status --porcelain=v1 -z", ...results.map((r) => ms(r.git?.status)));
  line("  load average when git's lines were timed", ...results.map((r) => r.git?.load ?? "-"));
  line(`window: "open" clicked to graph drawn (${OPENS} opens)`, ...results.map((r) => ms(median(r.opens.map((o) => o.total)))));
  line("  of which commit_graph 30 (call to answer)", ...results.map((r) => ms(median(r.opens.map((o) => o.graphCall)))));
  line("  first open of the window", ...results.map((r) => ms(r.opens[0].total)));
  // Where the first open's time goes, beside a later open of the same window.
  const at = (o, cmd) => (o.steps[cmd] ? `${o.steps[cmd].start.toFixed(0)}-${o.steps[cmd].end.toFixed(0)} ms` : "-");
  for (const cmd of OPEN_STEPS) {
    line(`    ${cmd}: out-answered, from the click (first open)`, ...results.map((r) => at(r.opens[0], cmd)));
    line(`      the same, a later open`, ...results.map((r) => at(r.opens[r.opens.length - 1], cmd)));
  }
  line("    last answer to graph drawn (first open; a later open)", ...results.map((r) =>
    `${ms(r.opens[0].drawnAfterAnswers)}; ${ms(r.opens[r.opens.length - 1].drawnAfterAnswers)}`));
  line("  the page's start: process start to navigation", ...results.map((r) => ms(r.pageStart?.navigation)));
  line("    to its script run (DOMContentLoaded)", ...results.map((r) => ms(r.pageStart?.scriptRun)));
  line("    to its first content (check_git_available answered)", ...results.map((r) => ms(r.pageStart?.firstContent)));
  line("  longest frame meanwhile", ...results.map((r) => ms(Math.max(...r.opens.map((o) => o.longest)))));
  line("tig --all: start to its first screen (5 runs)", ...results.map((r) => ms(r.tigAll)));
  if (results.every((r) => r.newStates)) {
  line(`open of a new state (a branch made outside), ${OPENS} opens`, ...results.map((r) => ms(median(r.newStates.map((o) => o.total)))));
  line("  of which commit_graph 30 (call to answer)", ...results.map((r) => ms(median(r.newStates.map((o) => o.graphCall)))));
  }
  if (results.every((r) => r.refreshes && r.idle)) {
  line(`refresh at 30 commits: fingerprint + 4 calls + drawn (${REFRESHES})`, ...results.map((r) => ms(median(r.refreshes.map((x) => x.total)))));
  for (const cmd of ["commit_graph", "status", "list_branches", "list_stashes"])
    line(`  ${cmd} (call to answer)`, ...results.map((r) => ms(median(r.refreshes.map((x) => x.parts[cmd])))));
  line("  repo_fingerprint (call to answer)", ...results.map((r) => ms(median(r.refreshes.map((x) => x.fingerprint)))));
  line("  from the poll that found the change answering to drawn", ...results.map((r) =>
    ms(r.refreshes.every((x) => x.sinceFound !== undefined) ? median(r.refreshes.map((x) => x.sinceFound)) : undefined)));
  if (results.every((r) => r.commitRefreshes)) {
  line(`refresh after a commit made outside (${REFRESHES})`, ...results.map((r) => ms(median(r.commitRefreshes.map((x) => x.total)))));
  line("  commit_graph (call to answer)", ...results.map((r) => ms(median(r.commitRefreshes.map((x) => x.parts.commit_graph)))));
  line("  from the poll that found the change answering to drawn", ...results.map((r) =>
    ms(r.commitRefreshes.every((x) => x.sinceFound !== undefined) ? median(r.commitRefreshes.map((x) => x.sinceFound)) : undefined)));
  }
  line("watcher poll: repo_fingerprint call to answer", ...results.map((r) => ms(r.idle.wall)));
  line("watcher poll: processor time of the program and its git", ...results.map((r) => ms(r.idle.cpu)));
  line("  polls in 15 s idle (other calls)", ...results.map((r) => `${r.idle.polls} (${r.idle.others})`));
  }
  if (results.every((r) => r.page)) {
  line("paging up from 30 to 3,000 commits, all pages, in the page", ...results.map((r) => ms(r.page.total)));
  line("  (first scroll to last page drawn; one script, no WebDriver between)", ...results.map((r) => `${r.page.pages} pages`));
  line("  summed: scroll to the page's call (its footer's observer)", ...results.map((r) => ms(r.page.sums?.asked)));
  line("  summed: commit_graph call to answer", ...results.map((r) => ms(r.page.sums?.call)));
  line("  summed: answer to its rows in the document", ...results.map((r) => ms(r.page.sums?.stored)));
  line("  pages that needed a second scroll to be asked for", ...results.map((r) => r.page.nudges));
  line("  last page: commit_graph 3,000 call to answer", ...results.map((r) => ms(r.page.call)));
  line("  last page: call to graph drawn", ...results.map((r) => ms(r.page.drawnAt - r.page.start)));
  line("  last page: answer to rows in the document; to drawn", ...results.map((r) =>
    `${ms(r.page.lastSteps?.stored)}; ${ms(r.page.lastSteps?.drawn)}`));
  line("  longest frame of the last page", ...results.map((r) => ms(r.page.longest)));
  line("  each page, call to graph drawn: the first; median; slowest", ...results.map((r) =>
    r.page.perPage ? `${ms(r.page.perPage.first)}; ${ms(r.page.perPage.median)}; ${ms(r.page.perPage.slowest)}` : "-"));
  for (const [i, label] of ["answer to rows in the document", "rows in the document to drawn"].entries()) {
    line(`  each page, ${label}: the first; median; slowest`, ...results.map((r) => {
      const steps = r.page.perPageSteps?.[i];
      return steps ? `${ms(steps.first)}; ${ms(steps.median)}; ${ms(steps.slowest)}` : "-";
    }));
  }
  line("  longest frame of all the pages; 95th percentile", ...results.map((r) =>
    `${ms(r.page.longestAll)}; ${ms(r.page.p95All)}`));
  }
  if (results.every((r) => r.refreshLoaded && r.hover && r.scroll)) {
  line("refresh at 3,000 commits (2 runs, the slower)", ...results.map((r) => ms(Math.max(r.refreshLoaded.total, r.refreshLoaded2.total))));
  line("  longest frame meanwhile", ...results.map((r) => ms(Math.max(r.refreshLoaded.longest, r.refreshLoaded2.longest))));
  line("hover at 3,000 commits: longest frame", ...results.map((r) => `${ms(r.hover.longest)} /${r.hover.moves}`));
  line("scroll at 3,000 commits, 40 px a frame: longest frame", ...results.map((r) => ms(r.scroll.smooth)));
  line("scroll at 3,000 commits, jumps: longest frame", ...results.map((r) => ms(r.scroll.jumps)));
  line("long tasks (PerformanceObserver), longest", ...results.map((r) => (r.longTaskSupport ? ms(r.scroll.longTask) : "not in WebKit")));
  }
  if (results.every((r) => r.idleStart && r.idleOpen)) {
    const s = (x) => `${(x / 1000).toFixed(2)} s`;
    for (const [where, key] of [["start screen", "idleStart"], ["repository open", "idleOpen"]]) {
      for (const state of ["focused", "unfocused", "hidden"]) {
        const label = { focused: "in use", unfocused: "in the background", hidden: "hidden" }[state];
        line(`processor time per idle minute, ${where}, window ${label}`, ...results.map((r) => s(cpuTotal(r[key][state]))));
        for (const part of ["program", "git", "web", "network"])
          line(`  ${part === "git" ? "its git children" : part === "program" ? "the program" : `the ${part} process`}`, ...results.map((r) => s(r[key][state][part])));
        line("  load average meanwhile", ...results.map((r) => r[key][state].load));
        line("  window updates (X damage) in the sample", ...results.map((r) => r[key][state].updates?.updates ?? "-"));
        line("  the sample started, after the last input", ...results.map((r) =>
          `${r[key][state].settle.after.toFixed(1)} s${r[key][state].settle.still ? "" : " (!)"}`));
        line("  processor time of that wait", ...results.map((r) => ms(r[key][state].settle.cpu)));
        for (const r of results) {
          console.log(`    window updates a second: ${r[key][state].updates?.perSecond?.join(" ") ?? "-"}`);
          console.log(`    processor ms a second: ${r[key][state].seconds.join(" ")}`);
        }
      }
    }
    console.log(`  (a sample starts ${IDLE_REST_MS / 1000} s after the bench's last input or later, once the window has not been drawn ` +
      `for ${IDLE_STILL_MS / 1000} s; "(!)": it was still drawn after ${IDLE_SETTLE_MAX_MS / 1000} s)`);
  }
  if (onlyIdle) return;
  const mb = (m) => `${m.rss.toFixed(0)} MB`;
  line("memory, RSS of the program's processes: graph of 30", ...results.map((r) => mb(r.memoryOpen)));
  if (results.every((r) => r.memoryLoaded)) line("  with 3,000 commits loaded", ...results.map((r) => mb(r.memoryLoaded)));
  line("  at the end", ...results.map((r) => mb(r.memoryEnd)));
  for (const r of results) {
    if (r.hunk) {
      console.log(`\nhunk view, ${r.hunk.lines} selectable lines, ${r.hunk.mounted} rows in the document on opening (${r.mode}):`);
      line("  row clicked to hunk view drawn", ms(r.hunk.open));
      line("    file_hunks (call to answer); answer to drawn", `${ms(r.hunk.openCall)}; ${ms(r.hunk.openDrawn)}`);
      line("  longest frame while opening", ms(r.hunk.openLongest));
      line("  one line's checkbox: click to drawn (median of 5)", ms(r.hunk.single));
      line("  longest frame while selecting single lines; 95th percentile", `${ms(r.hunk.singleLongest)}; ${ms(r.hunk.singleP95)}`);
      line("  select link, all 10,000 lines: click to all drawn (worse of 2)", ms(r.hunk.all));
      line("  longest frame while selecting all; 95th percentile", `${ms(r.hunk.allLongest)}; ${ms(r.hunk.allP95)}`);
      line("  scrolling the hunk, 200 px a frame: longest frame; 95th percentile", `${ms(r.hunk.scrolled)}; ${ms(r.hunk.scrolledP95)}`);
    }
    if (r.branches) {
      console.log(`\nbranches tab (${r.mode}):`);
      if (r.branches.missing) console.log(`  not measured: ${r.branches.missing}`);
      else {
        line(`  list_branches with ${r.branches.branches} branches (call to answer)`, ms(r.branches.listCall));
        line("  tab clicked to list drawn", ms(r.branches.draw));
        line("  longest frame while drawing", ms(r.branches.drawLongest));
        line("  longest frame typing a branch name", ms(r.branches.typing));
        line("  longest frame scrolling the list", ms(r.branches.scrolled));
        if (r.branches.picker) line(`  picker focused to its ${r.branches.picker.options} options in; longest frame`, `${ms(r.branches.picker.took)}; ${ms(r.branches.picker.longest)}`);
      }
    }
    for (const st of r.staging ?? []) {
      console.log(`\nstaging area, ${st.count.toLocaleString("en")} changed files, ${st.rows} rows in the document (${r.mode}):`);
      line("  git status --porcelain=v1 -z (median of 5)", ms(st.git.status));
      line("  git add <file>; git restore --staged <file> (medians of 5)", `${ms(st.git.add)}; ${ms(st.git.restore)}`);
      line("  status in the refresh that found them (call to answer)", ms(st.refreshStatus));
      line("  commit tab clicked to list drawn", ms(st.draw));
      line("    to its rows in the document (the page's script)", ms(st.drawPresent));
      line("  longest frame meanwhile", ms(st.drawLongest));
      for (const [what, t] of [["stage", st.staged], ["unstage", st.unstaged]]) {
        line(`  ${what} one file: its checkbox clicked to the list redrawn`, ms(t.took));
        line(`    ${what}_file; status (call to answer)`, `${ms(t.call)}; ${ms(t.status)}`);
        line("    status answered to the row in the document; to drawn", `${ms(t.presentAfterStatus)}; ${ms(t.drawnAfterStatus)}`);
        line("    longest frame meanwhile", ms(t.longest));
        line("    the watcher's refresh that follows: drawn, from the click; longest frame",
          t.follow ? `${ms(t.follow.after)}; ${ms(t.follow.longest)}` : "none in 15 s");
      }
      line("  scrolling the list, 40 px a frame: longest frame; 95th percentile", `${ms(st.scrolled.smooth)}; ${ms(st.scrolled.smoothP95)}`);
      line("  scrolling the list, jumps: longest frame (jumps without a row)", `${ms(st.scrolled.jumps)} (${st.scrolled.blank})`);
      line("  load average meanwhile", st.load);
    }
  }
  console.log("\nmemory at the end, per process:");
  for (const r of results) for (const p of r.memoryEnd.rows) console.log(`  ${r.mode.padEnd(30)} ${p.comm.padEnd(20)} RSS ${p.rss.toFixed(0)} MB, PSS ${p.pss.toFixed(0)} MB`);
  console.log(`load average at the end: ${loadAverage()}`);
}

/**
 * The first open of `count` new windows, one open each, and git's and tig's figures measured between them. With
 * QUARVEL_BINARY_BEFORE set, each round opens a window of that program too, right before the one of the program
 * measured, so that a change is seen before and after in the same conditions (one column each).
 */
async function firstOpens(display, withGraph, count) {
  setCommitGraph(withGraph);
  const mode = withGraph ? "with a commit-graph file" : "without a commit-graph file";
  const programs = process.env.QUARVEL_BINARY_BEFORE
    ? [["before", process.env.QUARVEL_BINARY_BEFORE], ["after", undefined]]
    : [["", undefined]];
  const outs = programs.map(([label]) => ({ mode, label, windows: [], git: [], tig: [] }));
  for (let i = 0; i < count; i++) {
    for (const [k, [, binary]] of programs.entries()) {
      const out = outs[k];
      out.git.push(timeGit(graphLog(30), 3));
      out.tig.push(tigFirstScreen());
      const home = makeHome();
      const app = await Session.start({ display, home, ...(binary ? { binary } : {}) });
      try {
        await app.post("/timeouts", { script: 600000 });
        const start = await pageStart(app);
        out.windows.push({ start, open: await openRepository(app) });
      } catch (error) {
        console.error(`  window ${i + 1} ended early: ${error.message.split("\n")[0].slice(0, 160)}`);
      } finally {
        await app.close().catch(() => {});
        home.remove();
      }
    }
  }
  return outs;
}

function reportFirstOpens(results) {
  const line = (label, ...cells) => console.log(`${label.padEnd(62)} ${cells.map((c) => String(c).padStart(14)).join(" ")}`);
  const med = (r, f) => {
    const xs = r.windows.map(f).filter((x) => x !== undefined && x !== null);
    return xs.length ? median(xs) : undefined;
  };
  console.log();
  line(`first open of a new window (medians of ${firstOpenWindows} windows)`, ...results.map((r) =>
    `${r.label ? `${r.label}, ` : ""}${r.mode.startsWith("without") ? "no c-graph" : "c-graph"}`));
  line("git log (the graph's command line), 30 commits", ...results.map((r) => ms(median(r.git))));
  line("tig: start to its first screen", ...results.map((r) => ms(median(r.tig))));
  line("the page's start: process start to navigation", ...results.map((r) => ms(med(r, (w) => w.start.navigation))));
  line("  to its script run (DOMContentLoaded)", ...results.map((r) => ms(med(r, (w) => w.start.scriptRun))));
  line("  to its first content (check_git_available answered)", ...results.map((r) => ms(med(r, (w) => w.start.firstContent))));
  line(`"open" clicked to graph drawn`, ...results.map((r) => ms(med(r, (w) => w.open.total))));
  for (const cmd of OPEN_STEPS) {
    line(`  ${cmd}: out, from the click`, ...results.map((r) => ms(med(r, (w) => w.open.steps[cmd]?.start))));
    line(`  ${cmd}: call to answer`, ...results.map((r) => ms(med(r, (w) => w.open.steps[cmd] && w.open.steps[cmd].end - w.open.steps[cmd].start))));
  }
  line("  the refresh's last answer, from the click", ...results.map((r) => ms(med(r, (w) => Math.max(...REFRESH_CALLS.map((c) => w.open.steps[c]?.end ?? 0))))));
  line("  last answer to graph drawn (the page's own part)", ...results.map((r) => ms(med(r, (w) => w.open.drawnAfterAnswers))));
  line("  longest frame meanwhile", ...results.map((r) => ms(med(r, (w) => w.open.longest))));
  line("ratio: open / git log 30", ...results.map((r) => `${(med(r, (w) => w.open.total) / median(r.git)).toFixed(2)}x`));
  line("ratio: open / (git log 30 + the page's own part)", ...results.map((r) =>
    `${(med(r, (w) => w.open.total) / (median(r.git) + med(r, (w) => w.open.drawnAfterAnswers))).toFixed(2)}x`));
  console.log(`load average at the end: ${loadAverage()}`);
}

if (isMain && firstOpenWindows > 0) {
  const xvfb = await startDisplay();
  const results = [];
  try {
    for (const withGraph of modes) results.push(...(await firstOpens(xvfb.display, withGraph, firstOpenWindows)));
  } finally {
    xvfb.stop();
    setCommitGraph(false);
  }
  if (process.env.QUARVEL_BENCH_JSON) writeFileSync(process.env.QUARVEL_BENCH_JSON, JSON.stringify(results, null, 2));
  reportFirstOpens(results);
} else if (isMain) {
  const xvfb = await startDisplay();
  const results = [];
  try {
    for (const withGraph of modes) {
      console.error(`measuring ${withGraph ? "with" : "without"} a commit-graph file...`);
      // WebKit's automation (not the program's own code) sometimes takes the window down under this
      // load (a heap check in its inspector dispatch): that mode is measured again, once.
      const result = {};
      for (let attempt = 1; ; attempt++) {
        try {
          await measure(xvfb.display, withGraph, result);
          result.attempts = attempt;
          break;
        } catch (error) {
          if (attempt >= 6) throw error;
          console.error(`  the window ended early (${error.message.split("\n")[0].slice(0, 160)}); a new session goes on`);
        }
      }
      results.push(result);
      if (process.env.QUARVEL_BENCH_JSON) writeFileSync(process.env.QUARVEL_BENCH_JSON, JSON.stringify(results, null, 2));
    }
  } finally {
    xvfb.stop();
    setCommitGraph(false);
  }
  if (process.env.QUARVEL_BENCH_JSON) writeFileSync(process.env.QUARVEL_BENCH_JSON, JSON.stringify(results, null, 2));
  report(results);
}
