// The updater end to end, through the real program's bridge: builds of the program that trust a feed
// made for this run, a signed newer build on that feed, its download with progress, its installation
// in place of the running program's file and the restart into it; a tampered package refused.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { byButton, click, find, makeGit, makeRepoWithRemote, openByPath, run, settle, waitForText } from "../support/page.mjs";
import { Session, descendants, makeHome, startDisplay, waitFor } from "../support/session.mjs";
import { UpdateFeed, buildProgram, freeLoopbackPort, makeCertificate, makeKeys, tamperedCopy } from "../support/update_kit.mjs";

// The version badge beside the logo as a person sees it: its text, the version and the chip, its hover text.
function badge(app) {
  return run(app, `
    const button = [...document.querySelectorAll("button")].find((b) => /^v\\d/.test(b.textContent));
    if (!button) return null;
    const [version, chip] = button.querySelectorAll(":scope > span");
    return { version: version.innerText, chip: chip ? chip.innerText : null, title: button.title };`);
}

// The update dialog's text, the release notes' text and the download's progress bar, or null while it is closed.
function updateDialog(app) {
  return run(app, `
    const card = document.querySelector('[role="dialog"][aria-labelledby="update-title"]');
    if (!card) return null;
    const notes = card.querySelector('[data-testid="release-notes"]');
    const bar = card.querySelector('[role="progressbar"]');
    return { text: card.innerText, notes: notes ? notes.innerText : null,
      progress: bar ? Number(bar.getAttribute("aria-valuenow")) : null };`);
}

// Processes running this executable file as it is now (not a file since renamed over), by pid.
function runningFile(path) {
  const pids = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const exe = readlinkSync(`/proc/${entry}/exe`);
      if (exe === path) pids.push(Number(entry));
    } catch {}
  }
  return pids;
}

describe("the updater", { timeout: 900000 }, () => {
  let display;
  let kit;
  let feed;
  let keys;
  let oldBuild;
  let newBuild;
  let installed;  // the copy of the old build that the update replaces

  before(async () => {
    display = await startDisplay();
    kit = mkdtempSync(join(tmpdir(), "quarvel-update-"));
    keys = makeKeys(join(kit, "keys"));
    const certificate = makeCertificate(join(kit, "tls"));
    feed = new UpdateFeed({ ...certificate, port: await freeLoopbackPort() });
    const settings = { endpoint: feed.url("/latest.json"), pubkey: keys.pubkey, caFile: certificate.certFile };
    newBuild = buildProgram({ ...settings, version: "0.4.0", out: join(kit, "new/quarvel") });
    oldBuild = buildProgram({ ...settings, version: "0.3.2", out: join(kit, "old/quarvel") });
    await feed.start();
  });
  after(async () => {
    await feed?.stop();
    display?.stop();
    if (kit) rmSync(kit, { recursive: true, force: true });
  });

  async function startOld() {
    const home = makeHome();
    installed = join(home.path, "bin/quarvel");
    buildCopy(oldBuild, installed);
    const app = await Session.start({ display: display.display, home, binary: installed });
    await app.waitForSettledPage();
    return { app, home };
  }

  // A repository open in the old build's window, with the badge showing its version and no update held:
  // the feed offers nothing while the page's own silent check runs.
  async function openOldWindow() {
    feed.withdraw();
    const started = await startOld();
    const git = makeGit(started.home);
    const { work } = makeRepoWithRemote(started.home, git, "project", 3);
    await openByPath(started.app, work);
    const shown = await waitFor("the version badge", () => badge(started.app));
    assert.deepEqual(shown, { version: "v0.3.2", chip: "BETA", title: "click to check for updates" });
    await waitFor("the silent check to have asked the feed", () => feed.requests.includes("/latest.json"));
    return started;
  }

  // The badge's check against the feed, and the dialog it opens.
  async function checkFromBadge(app) {
    await click(app, `//button[starts-with(normalize-space(.), "v0.3.2")]`);
    const dialog = await waitFor("the update dialog", () => updateDialog(app));
    assert.match(dialog.text, /^update available\n/);
    assert.ok(dialog.text.includes("quarvel 0.4.0 is out (you're on 0.3.2)."), dialog.text);
    return dialog;
  }

  test("through the page: a tampered package shows its error and the old version keeps running", async () => {
    const { app, home } = await openOldWindow();
    try {
      const tampered = tamperedCopy(newBuild, join(kit, "tampered-page"));
      feed.offer({ version: "0.4.0", notes: "tampered", file: tampered, signature: keys.sign(newBuild, { version: "0.4.0" }) });
      const dialog = await checkFromBadge(app);
      assert.equal(dialog.notes, "tampered");
      await click(app, byButton("download & restart"));
      const failed = await waitFor("the dialog to show the signature's refusal", async () => {
        const now = await updateDialog(app);
        return now && /the package's signature does not match/.test(now.text) && now;
      }, 60000);
      // The buttons take a click again, for a new download; the progress is gone.
      assert.equal(failed.progress, null);
      await find(app, `${byButton("download & restart")}[not(@disabled)]`);
      await find(app, `${byButton("later")}[not(@disabled)]`);
      await settle(app);
      await app.screenshot("update-dialog-error-light");
      assert.ok(sameBytes(installed, oldBuild), "the installed file is still the old build");
      assert.deepEqual(await badge(app), {
        version: "v0.3.2", chip: "BETA", title: "quarvel 0.3.2 - update available, click to view",
      });
      assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "0.3.2" });
    } finally {
      await app.close();
      home.remove();
    }
  });

  test("through the page: download & restart installs the signed build, which starts as 0.4.0", async () => {
    const { app, home } = await openOldWindow();
    // The old build running from the installed file, and what runs under it.
    const oldPids = [...runningFile(installed), ...app.programPids].flatMap(descendants);
    let restarted = [];
    let again = null;
    let closed = false;  // a session is closed once: its driver has ended after that
    let release;
    const gate = new Promise((r) => (release = r));
    try {
      feed.offer({ version: "0.4.0", notes: "new tour\nfaster graph", file: newBuild, signature: keys.sign(newBuild, { version: "0.4.0" }), gate });
      const dialog = await checkFromBadge(app);
      assert.equal(dialog.notes, "new tour\nfaster graph");
      assert.equal(dialog.progress, null);
      await settle(app);
      await app.screenshot("update-dialog-light");

      await click(app, byButton("download & restart"));
      // The package's last bytes are held back: the download stands part of the way.
      const partway = await waitFor("the download's progress", async () => {
        const now = await updateDialog(app);
        return now && now.progress > 0 && now.progress < 100 && now;
      }, 60000);
      assert.ok(partway.text.includes("installing…"), partway.text);
      await find(app, `${byButton("installing…")}[@disabled]`);
      await app.screenshot("update-dialog-downloading-light");
      release();

      // The restart ends this instance and starts the file as it is now: the new build.
      restarted = await waitFor("the new build to start", () => {
        const fresh = runningFile(installed).filter((pid) => !oldPids.includes(pid));
        return fresh.length > 0 && fresh;
      }, 60000);
      assert.ok(sameBytes(installed, newBuild), "the installed file is the new build");
      assert.equal(readlinkSync(`/proc/${restarted[0]}/exe`), installed);
      closed = true;
      await app.close();

      // The restarted program is not under WebDriver: it is ended, and the installed file started again in a
      // new session, whose badge shows the version that now runs.
      const ended = restarted.flatMap(descendants);
      for (const pid of ended) {
        try { process.kill(pid, "SIGTERM"); } catch {}
      }
      await waitFor("the restarted program to end", () => runningFile(installed).length === 0, 15000);
      restarted = [];
      again = await Session.start({ display: display.display, home, binary: installed });
      await again.waitForSettledPage();
      const git = makeGit(home);
      const { work } = makeRepoWithRemote(home, git, "after", 2);
      await openByPath(again, work);
      await waitForText(again, "v0.4.0");
      assert.deepEqual(await waitFor("the new version's badge", () => badge(again)), {
        version: "v0.4.0", chip: "BETA", title: "click to check for updates",
      });
    } finally {
      release();
      for (const pid of restarted.flatMap(descendants)) {
        try { process.kill(pid, "SIGTERM"); } catch {}
      }
      await again?.close();
      if (!closed) await app.close();
      home.remove();
    }
  });

  test("refuses a tampered package and keeps running the old version", async () => {
    const tampered = tamperedCopy(newBuild, join(kit, "tampered"));
    feed.offer({ version: "0.4.0", notes: "tampered", file: tampered, signature: keys.sign(newBuild, { version: "0.4.0" }) });
    const { app, home } = await startOld();
    try {
      const offer = await app.invoke("plugin:updater|check");
      assert.equal(offer.ok, true, offer.error);
      assert.equal(offer.value.version, "0.4.0");
      const install = await app.invoke("plugin:updater|download_and_install", { onEvent: "__CHANNEL__:1", rid: offer.value.rid });
      assert.equal(install.ok, false);
      assert.match(install.error, /^the package's signature does not match/);
      assert.deepEqual(readFileSync(installed), readFileSync(oldBuild));
      assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "0.3.2" });
    } finally {
      await app.close();
      home.remove();
    }
  });

  test("through the page: a feed that trickles the package is given up, and the window takes clicks again", async () => {
    const { app, home } = await openOldWindow();
    try {
      feed.offer({
        version: "0.4.0", notes: "slow feed", file: newBuild, signature: keys.sign(newBuild, { version: "0.4.0" }), trickle: true,
      });
      await checkFromBadge(app);
      const pressed = Date.now();
      await click(app, byButton("download & restart"));
      await find(app, `${byButton("installing…")}[@disabled]`);
      await find(app, `${byButton("later")}[@disabled]`);
      await app.screenshot("update-dialog-trickle-installing-light");
      // The download comes at one byte a second: under the lowest speed, it is given up, not waited on.
      const failed = await waitFor("the dialog to give up on the trickling download", async () => {
        const now = await updateDialog(app);
        return now && now.text.includes("the update package came too slowly") && now;
      }, 90000, 250);
      const seconds = (Date.now() - pressed) / 1000;
      const size = readFileSync(newBuild).length;
      console.log(`# figures: a package of ${size} bytes at 1 byte a second (${Math.round(size / 86400)} days) ` +
        `was given up after ${seconds.toFixed(1)} s; the dialog took clicks again`);
      assert.ok(failed.text.includes("the update package came too slowly: less than 1024 bytes a second for 20 seconds"), failed.text);
      assert.ok(seconds < 60, `given up after ${seconds} s`);
      assert.equal(failed.progress, null);
      await find(app, `${byButton("download & restart")}[not(@disabled)]`);
      await find(app, `${byButton("later")}[not(@disabled)]`);
      await settle(app);
      await app.screenshot("update-dialog-trickle-given-up-light");
      // Nothing of the partial package is left, and the old build still runs.
      const updates = join(home.path, ".cache/dev.quarvel.desktop/updates");
      assert.deepEqual(existsSync(updates) ? readdirSync(updates) : [], []);
      assert.ok(sameBytes(installed, oldBuild), "the installed file is still the old build");
      // "later" closes the dialog, and the window is the user's again.
      await click(app, byButton("later"));
      await waitFor("the dialog to close", async () => (await updateDialog(app)) === null);
      assert.deepEqual(await badge(app), {
        version: "v0.3.2", chip: "BETA", title: "quarvel 0.3.2 - update available, click to view",
      });
    } finally {
      await app.close();
      home.remove();
    }
  });

  test("installs only the release the signature names: a signed older build or another signed file is refused unfetched", async () => {
    const notes = join(kit, "release-notes.txt");
    writeFileSync(notes, "#!/bin/sh\necho these are release notes\n");
    const cases = [
      {
        name: "an older build offered as 9.9.9", version: "9.9.9", file: oldBuild, signature: keys.sign(oldBuild, { version: "0.3.2" }),
        error: "the package's signature names version 0.3.2, but the update feed offers version 9.9.9",
      },
      {
        name: "a signed text file offered as 0.4.0", version: "0.4.0", file: notes, signature: keys.signOther(notes),
        error: /^the package's signature does not say which release it is: its trusted comment must read "timestamp:<seconds> file:<name> version:<version>", not "timestamp:\d+\?file:release-notes\.txt\?hashed"$/,
      },
      {
        name: "the new build under another file name", version: "0.4.0", file: newBuild,
        signature: keys.sign(newBuild, { version: "0.4.0", name: "quarvel-0.4.0" }),
        error: "the package's signature names the file `quarvel-0.4.0`, but the update feed offers `package`",
      },
    ];
    const { app, home } = await startOld();
    try {
      for (const c of cases) {
        feed.offer({ version: c.version, notes: c.name, file: c.file, signature: c.signature });
        const offer = await app.invoke("plugin:updater|check");
        assert.equal(offer.ok, true, offer.error);
        assert.equal(offer.value.version, c.version, c.name);
        const fetched = feed.asked("/package");
        const install = await app.invoke("plugin:updater|download_and_install", { onEvent: "__CHANNEL__:1", rid: offer.value.rid });
        assert.equal(install.ok, false, c.name);
        if (typeof c.error === "string") assert.equal(install.error, c.error, c.name);
        else assert.match(install.error, c.error, c.name);
        assert.equal(feed.asked("/package"), fetched, `${c.name}: the package was not fetched`);
        assert.ok(sameBytes(installed, oldBuild), `${c.name}: the installed file is still the old build`);
      }
      assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: "0.3.2" });
    } finally {
      await app.close();
      home.remove();
    }
  });

  test("installs a signed newer build with its progress and restarts into it", async () => {
    feed.offer({ version: "0.4.0", notes: "new tour\nfaster graph", file: newBuild, signature: keys.sign(newBuild, { version: "0.4.0" }) });
    const { app, home } = await startOld();
    const oldPids = app.programPids;
    let restarted = [];
    try {
      // The answer's own text: WebDriver's transport does not keep the order of an object's keys.
      const text = await app.executeAsync(`
        return await window.webkit.messageHandlers.quarvel.postMessage(
          JSON.stringify({ cmd: "plugin:updater|check", args: {} }));`);
      const offer = { value: JSON.parse(text) };
      assert.deepEqual(Object.keys(offer.value), ["rid", "currentVersion", "version", "date", "body", "rawJson"]);
      assert.equal(offer.value.currentVersion, "0.3.2");
      assert.equal(offer.value.version, "0.4.0");
      assert.equal(offer.value.body, "new tour\nfaster graph");

      // The download's progress, collected from the channel while the install runs.
      const result = await app.executeAsync(`
        const [rid] = args;
        const post = (cmd, a) => window.webkit.messageHandlers.quarvel.postMessage(JSON.stringify({ cmd, args: a }));
        const events = [];
        const collect = (async () => {
          for (;;) {
            const batch = JSON.parse(await post("plugin:__channel__|fetch", { id: 9 }));
            events.push(...batch.messages);
            if (batch.closed) return;
          }
        })();
        let outcome;
        try { outcome = JSON.parse(await post("plugin:updater|download_and_install", { onEvent: "__CHANNEL__:9", rid })); }
        catch (e) { outcome = { error: e.message }; }
        await collect;
        return { outcome, events };`, offer.value.rid);
      assert.equal(result.outcome, null, JSON.stringify(result.outcome));
      const size = readFileSync(newBuild).length;
      assert.deepEqual(result.events[0], { event: "Started", data: { contentLength: size } });
      assert.deepEqual(result.events.at(-1), { event: "Finished" });
      const received = result.events.slice(1, -1).reduce((sum, e) => sum + e.data.chunkLength, 0);
      assert.equal(received, size);
      assert.deepEqual(readFileSync(installed), readFileSync(newBuild));

      // The restart ends this instance and starts the file as it is now: the new build.
      // Sent once the script has answered: the program ends with it, and the session's window too.
      await app.executeAsync(`
        setTimeout(() => window.webkit.messageHandlers.quarvel
          .postMessage(JSON.stringify({ cmd: "plugin:process|restart", args: {} })).catch(() => {}), 50);
        return true;`);
      restarted = await waitFor("the new build to start", () => {
        const fresh = runningFile(installed).filter((pid) => !oldPids.includes(pid));
        return fresh.length > 0 && fresh;
      }, 30000);
      const cmdline = readFileSync(`/proc/${restarted[0]}/cmdline`, "utf8").split("\0");
      assert.equal(cmdline[0], installed);
      assert.ok(cmdline.includes("--automation"));
      assert.equal(readlinkSync(`/proc/${restarted[0]}/exe`), installed);
    } finally {
      for (const pid of restarted.flatMap(descendants)) {
        try { process.kill(pid, "SIGTERM"); } catch {}
      }
      await app.close();
      home.remove();
    }
  });
});

// Compared without a diff: a failed deepEqual of two builds would print megabytes.
function sameBytes(a, b) {
  return readFileSync(a).equals(readFileSync(b));
}

function buildCopy(from, to) {
  execFileSync("install", ["-D", "-m", "0755", from, to]);
}
