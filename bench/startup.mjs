// Benchmark (not a test): how long the window takes from process start to the page's first
// answered call, what one call through the bridge costs, and how much memory the program's
// processes hold once the page is up. Run after a build:  node bench/startup.mjs [runs]
//
// The page shows nothing until its first call (check_git_available) is answered, so the moment its
// root element first has content marks that answer (plus one render). The process start comes from
// /proc (clock ticks); the page is polled over WebDriver every few milliseconds.
import { readFileSync } from "node:fs";

import { Session, descendants, makeHome, startDisplay, waitFor } from "../e2e/support/session.mjs";

const runs = Number(process.argv[2] ?? 5);
const ticks = 100; // USER_HZ on Linux
const bootTime = Number(/btime (\d+)/.exec(readFileSync("/proc/stat", "utf8"))[1]);
const uptimeAt = () => Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);

function startedAtMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[19]) / ticks) * 1000; // since boot
}

function memoryOf(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
  const comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  return { pid, comm, rssMb: kb("Rss") / 1024, pssMb: kb("Pss") / 1024 };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const display = await startDisplay();
const firstAnswer = [];
let memory = [];
let callCost = {};
try {
  for (let run = 0; run < runs; run++) {
    const home = makeHome();
    const app = await Session.start({ display: display.display, home });
    try {
      await waitFor("the page's first answer", async () =>
        app.post("/execute/sync", {
          script: "const r = document.getElementById('root'); return !!r && r.childNodes.length > 0;",
          args: [],
        }), 30000, 5);
      const seenMs = uptimeAt() * 1000;
      const pid = app.programPids[0];
      firstAnswer.push(seenMs - startedAtMs(pid));

      if (run === runs - 1) {
        await waitFor("the page to settle", async () =>
          (await app.post("/execute/sync", { script: "return document.readyState", args: [] })) === "complete");
        memory = descendants(pid).map(memoryOf);
        callCost = await app.executeAsync(`
          const handler = window.webkit.messageHandlers.quarvel;
          const time = async (cmd, n) => {
            const t0 = performance.now();
            for (let i = 0; i < n; i++) await handler.postMessage(JSON.stringify({ cmd, args: {} }));
            return (performance.now() - t0) / n;
          };
          return { version: await time("plugin:app|version", 500), git: await time("check_git_available", 50) };`);
      }
    } finally {
      await app.close();
      home.remove();
    }
  }
} finally {
  display.stop();
}

console.log(`process start to the page's first answered call (${runs} runs, driver-launched):`);
console.log(`  median ${median(firstAnswer).toFixed(0)} ms, all: ${firstAnswer.map((x) => x.toFixed(0)).join(", ")} ms`);
console.log(`one call through the bridge, awaited one after another:`);
console.log(`  plugin:app|version ${(callCost.version * 1000).toFixed(0)} us, check_git_available ${callCost.git.toFixed(2)} ms (runs git)`);
console.log(`memory once the page is up:`);
for (const m of memory) console.log(`  ${m.comm.padEnd(22)} pid ${String(m.pid).padEnd(8)} RSS ${m.rssMb.toFixed(0)} MB, PSS ${m.pssMb.toFixed(0)} MB`);
const sum = (k) => memory.reduce((a, m) => a + m[k], 0);
console.log(`  total                  RSS ${sum("rssMb").toFixed(0)} MB, PSS ${sum("pssMb").toFixed(0)} MB`);
