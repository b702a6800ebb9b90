// The window, its page and the call bridge, end to end: the real program, its real page and view.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { Session, makeHome, startDisplay, waitFor } from "../support/session.mjs";

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display?.stop());

describe("the window and its bridge", () => {
  let home;
  let app;
  before(async () => {
    home = makeHome();
    app = await Session.start({ display: display.display, home });
    await waitFor("the page to load", async () => (await app.post("/execute/sync", {
      script: "return document.readyState", args: [],
    })) === "complete");
  });
  after(async () => {
    await app?.close();
    home?.remove();
  });

  test("opens one window of 1200 x 800 on the program's own page", async () => {
    const rect = await app.get("/window/rect");
    assert.equal(rect.width, 1200);
    assert.equal(rect.height, 800);
    assert.equal(await app.get("/url"), "quarvel://localhost/index.html");
    assert.equal(await app.get("/title"), "Quarvel");
    assert.equal((await app.get("/window/handles")).length, 1);
  });

  test("answers check_git_available through the real bridge", async () => {
    const answer = await app.invoke("check_git_available");
    assert.equal(answer.ok, true, answer.error);
    assert.equal(answer.value.available, true);
    assert.match(answer.value.version, /^git version \d+\.\d+/);
    await app.waitForSettledPage();
    const path = await app.screenshot("window-light");
    assert.ok(existsSync(path));
  });

  test("refuses what it must with the exact texts", async () => {
    const cases = [
      ["no_such_command", {}, "Command no_such_command not found"],
      ["plugin:window|set_title", { title: "x" }, "Command plugin:window|set_title not allowed by ACL"],
      ["plugin:nothing|here", {}, "Command plugin:nothing|here not allowed by ACL"],
      ["plugin:tray|new", {}, "Command new not found"],
      // This build has no update feed configured.
      ["plugin:updater|check", {}, "Updater does not have any endpoints set."],
      ["plugin:opener|open_url", { url: "file:///etc/passwd" }, "Not allowed to open url file:///etc/passwd"],
      ["plugin:opener|open_url", { url: "https://example.invalid/", with: "firefox" },
        "Not allowed to open url https://example.invalid/ with firefox"],
      ["plugin:path|join", { paths: 5 }, "invalid args `paths` for command `join`: invalid type: integer `5`, expected a sequence"],
    ];
    for (const [cmd, args, text] of cases) {
      const answer = await app.invoke(cmd, args);
      assert.equal(answer.ok, false, `${cmd} was answered`);
      assert.equal(answer.error, text);
    }
    const version = await app.invoke("plugin:app|version");
    assert.deepEqual(version, { ok: true, value: "0.3.2" });
    const joined = await app.invoke("plugin:path|join", { paths: ["/repo", "src/a.txt"] });
    assert.deepEqual(joined, { ok: true, value: "/repo/src/a.txt" });
  });

  test("survives malformed calls", async () => {
    const refusals = await app.executeAsync(`
      const handler = window.webkit.messageHandlers.quarvel;
      const out = [];
      for (const message of [42, "not json", "[]", "{\\"cmd\\": 7}", "{\\"args\\": {}}"]) {
        try { await handler.postMessage(message); out.push("answered"); } catch (e) { out.push(e.message); }
      }
      return out;`);
    assert.deepEqual(refusals, [
      "invalid call: expected a JSON text",
      "invalid call: expected a JSON object",
      "invalid call: expected a JSON object",
      "invalid call: missing field `cmd`",
      "invalid call: missing field `cmd`",
    ]);
    const answer = await app.invoke("check_git_available");
    assert.equal(answer.ok, true);
  });

  test("serves the page's files with their types and a policy that allows only its own scripts", async () => {
    const result = await app.executeAsync(`
      const head = async (path) => {
        const r = await fetch(path);
        return [r.status, r.headers.get("content-type"), r.headers.get("content-security-policy") !== null,
                (await r.text()).includes('<div id="root">')];
      };
      const script = document.querySelector("script[type=module]").getAttribute("src");
      const inline = document.createElement("script");
      inline.textContent = "window.inlineRan = true";
      document.head.appendChild(inline);
      // A "%" that starts no escape is still a path of the page: the page document answers it.
      const strays = [];
      for (const path of ["/a%zz", "/100%", "/%", "/a%2"]) {
        try { strays.push(await head(path)); } catch (e) { strays.push(path + ": " + e.message); }
      }
      return { index: await head("/"), missing: await head("/assets/"), script: await head(script),
               strays, inlineRan: window.inlineRan === true, secure: window.isSecureContext };`);
    assert.deepEqual(result.index, [200, "text/html; charset=utf-8", true, true]);
    assert.deepEqual(result.missing, [200, "text/html; charset=utf-8", true, true]);
    assert.deepEqual(result.strays, Array(4).fill([200, "text/html; charset=utf-8", true, true]));
    assert.equal(result.script[1], "text/javascript; charset=utf-8");
    assert.equal(result.inlineRan, false);
    assert.equal(result.secure, true);
  });

  test("never navigates away from the page", async () => {
    await app.executeAsync(`
      const a = document.createElement("a");
      a.href = "https://example.invalid/elsewhere";
      document.body.appendChild(a);
      a.click();
      window.open("https://example.invalid/popup");
      location.href = "https://example.invalid/direct";
      // A navigation within the page afterwards marks that the others have been decided.
      setTimeout(() => { location.hash = "after"; }, 0);
      return true;`);
    await waitFor("the page's own navigation", async () => (await app.get("/url")).endsWith("#after"));
    assert.equal(await app.get("/url"), "quarvel://localhost/index.html#after");
    assert.equal((await app.get("/window/handles")).length, 1);
  });
});

describe("storage and theme", () => {
  test("local storage lives in the application's data folder and survives a restart", async () => {
    const home = makeHome();
    try {
      let app = await Session.start({ display: display.display, home });
      // The page writes its own value of the key while it starts: set ours once it has settled.
      await app.waitForSettledPage();
      await app.executeAsync(`localStorage.setItem("quarvel:learningMode", "false"); return true;`);
      await app.close();
      assert.ok(existsSync(join(home.dataDir, "webview")), "no website data under the data folder");

      app = await Session.start({ display: display.display, home });
      try {
        const value = await app.executeAsync(`return localStorage.getItem("quarvel:learningMode");`);
        assert.equal(value, "false");
      } finally {
        await app.close();
      }
    } finally {
      home.remove();
    }
  });

  test("follows a dark system theme", async () => {
    const home = makeHome();
    const app = await Session.start({ display: display.display, home, env: { GTK_THEME: "Adwaita:dark" } });
    try {
      const dark = await app.executeAsync(`return matchMedia("(prefers-color-scheme: dark)").matches;`);
      assert.equal(dark, true);
      await app.waitForSettledPage();
      await app.screenshot("window-dark");
    } finally {
      await app.close();
      home.remove();
    }
  });

  test("two launches give two independent windows", async () => {
    const home = makeHome();
    const first = await Session.start({ display: display.display, home });
    try {
      const second = await Session.start({ display: display.display, home });
      try {
        assert.notDeepEqual(first.programPids, second.programPids);
        for (const app of [first, second]) {
          const answer = await app.invoke("plugin:app|version");
          assert.deepEqual(answer, { ok: true, value: "0.3.2" });
        }
      } finally {
        await second.close();
      }
      // The first window is still there and answering.
      assert.equal((await first.invoke("plugin:app|version")).ok, true);
    } finally {
      await first.close();
      home.remove();
    }
  });
});
