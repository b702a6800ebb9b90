// Starts the real program under a private Xvfb display and drives it over WebDriver through
// WebKitWebDriver, which launches the program itself with --automation. Plain fetch against the
// WebDriver HTTP API; every wait polls a condition until a deadline.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../..");
export const programPath = process.env.QUARVEL_BINARY ?? join(repoRoot, "build/quarvel");
// Started by the driver in the program's place: keeps the program's standard error and how it ended.
const programWrapper = join(here, "program.sh");
export const screenshotDir = process.env.QUARVEL_SCREENSHOTS ?? join(repoRoot, "e2e/screenshots");

// Polls check() until it returns a truthy value, or fails with what was waited for.
export async function waitFor(what, check, timeoutMs = 15000, everyMs = 50) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
    }
    await new Promise((r) => setTimeout(r, everyMs));
  }
}

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

// A private X display: Xvfb picks a free number and writes it to the given descriptor. A window can be made as
// large as its screen, width by height.
export async function startDisplay({ screen = "1400x900" } = {}) {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${screen}x24`, "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  let text = "";
  xvfb.stdio[3].on("data", (chunk) => (text += chunk));
  const number = await waitFor("Xvfb to report its display", () => text.includes("\n") && text.trim());
  return {
    display: `:${number}`,
    stop() {
      xvfb.kill("SIGTERM");
    },
  };
}

// A home of its own for the program: data, cache and config folders, and a git identity. Its profile has been
// offered the guided tour already (the welcome dialog would cover the first repository opened), unless the
// test asks for a first run.
export function makeHome({ firstRun = false } = {}) {
  const home = mkdtempSync(join(tmpdir(), "quarvel-e2e-"));
  for (const dir of [".local/share", ".cache", ".config"]) mkdirSync(join(home, dir), { recursive: true });
  writeFileSync(join(home, ".gitconfig"), "[user]\n\tname = E2E\n\temail = e2e@example.invalid\n");
  const dataDir = join(home, ".local/share/dev.quarvel.desktop");
  if (!firstRun) {
    mkdirSync(dataDir, { recursive: true });
    writeFileSync(join(dataDir, "tour_offered_v2"), "");
  }
  return {
    path: home,
    dataDir,
    remove() {
      rmSync(home, { recursive: true, force: true });
    },
  };
}

export class Session {
  constructor(driver, base, id, programLog) {
    this.driver = driver;
    this.base = base;
    this.id = id;
    this.programLog = programLog;
  }

  // Starts WebKitWebDriver and, through it, the program (binary: another build of it). env adds to
  // the program's environment.
  static async start({ display, home, env = {}, binary = programPath }) {
    const port = await freePort();
    // Beside the home, not in it: a test removes its home when it ends, and the log is wanted after.
    const programLog = join(mkdtempSync(join(tmpdir(), "quarvel-e2e-program-")), "program.log");
    writeFileSync(programLog, "");
    const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
      stdio: ["ignore", "pipe", "pipe"],
      env: {
        ...process.env,
        DISPLAY: display,
        HOME: home.path,
        XDG_DATA_HOME: join(home.path, ".local/share"),
        XDG_CACHE_HOME: join(home.path, ".cache"),
        XDG_CONFIG_HOME: join(home.path, ".config"),
        GSETTINGS_BACKEND: "memory",
        GIT_CONFIG_NOSYSTEM: "1",
        QUARVEL_E2E_PROGRAM: binary,
        QUARVEL_E2E_PROGRAM_LOG: programLog,
        ...env,
      },
    });
    let log = "";
    driver.stdout.on("data", (c) => (log += c));
    driver.stderr.on("data", (c) => (log += c));
    const base = `http://127.0.0.1:${port}`;
    try {
      await waitFor("WebKitWebDriver to listen", async () => (await fetch(`${base}/status`)).ok);
      const answer = await request(`${base}/session`, "POST", {
        capabilities: {
          alwaysMatch: {
            "webkitgtk:browserOptions": { binary: programWrapper, args: ["--automation"] },
          },
        },
      });
      const session = new Session(driver, base, answer.sessionId, programLog);
      session.log = () => log;
      session.programPids = childPids(driver.pid);
      return session;
    } catch (error) {
      driver.kill("SIGTERM");
      throw new Error(`${error.message}\n${log}${programReport(programLog)}`);
    }
  }

  url(path) {
    return `${this.base}/session/${this.id}${path}`;
  }

  get(path) {
    return this.#reportingDeath(request(this.url(path), "GET"));
  }

  post(path, body = {}) {
    return this.#reportingDeath(request(this.url(path), "POST", body));
  }

  // A session that is gone took the program (or its page's process) with it: the failure then carries
  // what the program printed and how it ended.
  async #reportingDeath(answer) {
    try {
      return await answer;
    } catch (error) {
      if (/invalid session id|fetch failed/.test(error.message)) {
        error.message += programReport(this.programLog);
      }
      throw error;
    }
  }

  // Runs an async function body in the page: its arguments, then `done` as the last one.
  executeAsync(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
        .then(done, (e) => done({ scriptError: String(e && e.message || e) }));`;
    return this.post("/execute/async", { script, args });
  }

  // One call through the page's real bridge: { ok: true, value } or { ok: false, error }.
  invoke(cmd, args = {}) {
    return this.executeAsync(
      `const [name, callArgs] = args;
       try {
         const text = await window.webkit.messageHandlers.quarvel.postMessage(
           JSON.stringify({ cmd: name, args: callArgs }));
         return { ok: true, value: JSON.parse(text) };
       } catch (e) {
         return { ok: false, error: e.message };
       }`,
      cmd,
      args,
    );
  }

  // Waits until what a person sees has stopped changing: the text, and where and how opaque each piece of
  // text is, the same in two looks in a row, with some of it fully shown and none of it still on its way in.
  // Decorations that move forever (the start screen's blobs) carry no text.
  async waitForSettledPage(timeoutMs = 15000) {
    let previous = null;
    await waitFor("the page to settle", async () => {
      const snapshot = await this.post("/execute/sync", { script: `
        const root = document.getElementById("root");
        if (!root || !root.innerText.trim()) return null;
        const parts = [root.innerText];
        let clearest = 0;
        let faint = false;
        const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const element = node.parentElement;
          if (!element || !node.textContent.trim()) continue;
          let opacity = 1;
          for (let e = element; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
          const r = element.getBoundingClientRect();
          if (r.width === 0 || r.height === 0) continue;
          clearest = Math.max(clearest, opacity);
          // Text on its way in (a new row, a panel's next face) starts out transparent.
          if (opacity < 0.3) faint = true;
          parts.push([opacity.toFixed(2), Math.round(r.x), Math.round(r.y), Math.round(r.width)].join(","));
        }
        return clearest < 1 || faint ? null : parts.join("|");`, args: [] });
      const same = snapshot !== null && snapshot === previous;
      previous = snapshot;
      return same;
    }, timeoutMs, 200);
  }

  async screenshot(name) {
    // Two frames drawn after the page settled, so the picture is of what is on screen now. The driver's
    // picture waits for the view's next drawing, which a page at rest painted without compositing never
    // makes: a dot no one can see (one pixel, nearly transparent) changes while the picture is taken.
    await this.executeAsync(`const dot = document.createElement("div");
      dot.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;opacity:0.004;pointer-events:none;z-index:2147483647";
      document.body.append(dot);
      let dark = false;
      const ticker = setInterval(() => { dark = !dark; dot.style.background = dark ? "#000" : "#fff"; }, 30);
      window.__e2eShotDone = () => { clearInterval(ticker); dot.remove(); };
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return document.visibilityState;`);
    let png;
    try {
      png = await this.get("/screenshot");
    } finally {
      await this.post("/execute/sync", { script: "window.__e2eShotDone?.(); return true;", args: [] });
    }
    mkdirSync(screenshotDir, { recursive: true });
    const path = join(screenshotDir, `${name}.png`);
    writeFileSync(path, Buffer.from(png, "base64"));
    return path;
  }

  // Ends the session, which closes the window; waits until the program has ended.
  async close() {
    // A second close (a test that closed early, then its finally block) has nothing left to end.
    if (this.closed) return;
    this.closed = true;
    // The program and the view's own processes under it, all of which must end.
    const pids = this.programPids.flatMap(descendants);
    try {
      const ended = await fetch(`${this.base}/session/${this.id}`, { method: "DELETE" });
      const answer = `${ended.status} ${(await ended.text()).slice(0, 300)}`;
      try {
        // Generous: a busy machine takes its time to wind the view's processes down.
        await waitFor("the program and its view's processes to end", () => pids.every((pid) => !alive(pid)), 30000);
      } catch (error) {
        const left = pids.filter(alive).map(describeProcess).join("\n  ");
        error.message += ` (the driver answered the session's end with ${answer}); still running:\n  ${left}` +
          programReport(this.programLog);
        throw error;
      }
    } finally {
      for (const pid of pids) if (alive(pid)) process.kill(pid, "SIGTERM");
      this.driver.kill("SIGTERM");
      await new Promise((r) => (this.driver.exitCode !== null ? r() : this.driver.once("exit", r)));
      rmSync(dirname(this.programLog), { recursive: true, force: true });
    }
  }
}

function programReport(programLog) {
  let text = "";
  try {
    text = readFileSync(programLog, "utf8").trim();
  } catch {}
  return `\n--- the program's standard error (${programLog}) ---\n${text || "(nothing)"}`;
}

// A process as ps would show it: its id, state and command line.
function describeProcess(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const state = stat.slice(stat.lastIndexOf(")") + 2).split(" ")[0];
    const command = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").filter(Boolean).join(" ");
    return `${pid} (${state}) ${command}`;
  } catch {
    return `${pid} (gone)`;
  }
}

function childPids(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

export function descendants(pid) {
  const out = [pid];
  let tasks = [];
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return out;
  }
  for (const task of tasks) {
    let children = "";
    try {
      children = readFileSync(`/proc/${pid}/task/${task}/children`, "utf8");
    } catch {}
    for (const child of children.trim().split(/\s+/).filter(Boolean)) out.push(...descendants(Number(child)));
  }
  return out;
}

function alive(pid) {
  try {
    // A zombie has ended: only its parent has not collected it yet.
    return !readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
  } catch {
    return false;
  }
}

async function request(url, method, body) {
  const response = await fetch(url, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const payload = await response.json();
  if (!response.ok) {
    const { error, message } = payload.value ?? {};
    throw new Error(`WebDriver ${method} ${url}: ${error} ${message ?? ""}`);
  }
  return payload.value;
}
