// The window as a day of ordinary work meets it: a failed action shown with learning mode off, the tabs after the
// graph was scrolled, a long history paged in, and the header at the window's minimum size with every piece of it
// in use.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { Session, makeHome, startDisplay, waitFor } from "../support/session.mjs";
import {
  click,
  makeGit,
  makeRepoWithRemote,
  openByPath,
  panelText,
  run,
  settle,
  waitForText,
  workFolder,
  writeFile,
} from "../support/page.mjs";

const DARK = { GTK_THEME: "Adwaita:dark" };
const sidebarButton = (label) => `//nav[@aria-label="commands"]//button[normalize-space(.)=${JSON.stringify(label)}]`;
const headerText = (app) => run(app, `return document.querySelector("header").innerText;`);

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display?.stop());

describe("a failure with learning mode off", () => {
  let home;
  let app;
  before(async () => {
    home = makeHome();
    app = await Session.start({ display: display.display, home });
    await waitForText(app, "choose a folder");
  });
  after(async () => {
    await app?.close();
    home?.remove();
  });

  test("a rejected push shows in the panel, and the panel leaves with the next success", async () => {
    const git = makeGit(home);
    const repo = makeRepoWithRemote(home, git, "rejected");
    const other = join(repo.root, "other");
    git(repo.root, "clone", "-q", repo.remote, other);
    writeFile(other, "theirs.txt", "theirs\n");
    git(other, "add", ".");
    git(other, "commit", "-qm", "pushed from another clone");
    git(other, "push", "-q");
    writeFile(repo.work, "mine.txt", "mine\n");
    git(repo.work, "add", ".");
    git(repo.work, "commit", "-qm", "a commit of mine");

    await openByPath(app, repo.work);
    await waitForText(app, "a commit of mine");
    await click(app, `//*[@role="switch"]`);
    await waitFor("learning mode to be off", async () => (await panelText(app)) === "");

    await click(app, sidebarButton("push"));
    await waitFor("the panel to show the rejected push", async () => {
      const panel = await panelText(app);
      return /error/i.test(panel) && panel.includes("git push");
    });
    await settle(app);
    await app.screenshot("failure-learning-off");

    git(repo.work, "pull", "-q", "--no-rebase", "--no-edit");
    await waitForText(app, "pushed from another clone");
    await click(app, sidebarButton("push"));
    await waitFor("the push to go through", () =>
      git(repo.root, "--git-dir", repo.remote, "log", "-1", "--format=%s", "main").startsWith("Merge"));
    await waitFor("the panel to leave after the success", async () =>
      (await panelText(app)) === "" && (await headerText(app)).includes("up to date"));
  });
});

describe("a long history paged in", () => {
  let home;
  let app;
  before(async () => {
    home = makeHome();
    app = await Session.start({ display: display.display, home });
    await waitForText(app, "choose a folder");
  });
  after(async () => {
    await app?.close();
    home?.remove();
  });

  // Each page asks for the whole window again, so from about 170 commits on the answers are large enough to come
  // in parts; an author outside ASCII (and outside the BMP) in every commit makes the parts' places count UTF-16
  // units, not bytes.
  test("the graph pages to the start of a long history, every commit once and in order", async () => {
    const commits = 400;
    const author = "Zoë 😀";
    const dir = workFolder(home, "long-history");
    const git = makeGit(home);
    git(dir, "init", "-q", "-b", "main");
    let stream = "";
    const data = (text) => `data ${Buffer.byteLength(text)}\n${text}\n`;
    for (let i = 1; i <= commits; i++) {
      const when = 1767261600 + i * 60;
      stream += `commit refs/heads/main\nmark :${i}\n`;
      stream += `author ${author} <zoe@example.com> ${when} +0000\ncommitter ${author} <zoe@example.com> ${when} +0000\n`;
      stream += data(`commit number ${i}`);
      if (i > 1) stream += `from :${i - 1}\n`;
      stream += `M 100644 inline file.txt\n${data(`line ${i}`)}`;
    }
    execFileSync("git", ["fast-import", "--quiet"], { cwd: dir, input: stream, env: { ...process.env, HOME: home.path } });
    git(dir, "reset", "-q", "--hard");
    const order = git(dir, "log", "--format=%H", "main").trim().split("\n");

    // Watches the replies on their way to the page's client: how many came in parts.
    await run(app, `const handlers = window.webkit.messageHandlers;
      const handler = handlers.quarvel;
      const post = handler.postMessage.bind(handler);
      const seen = (window.__replies = { parts: 0, held: [window.webkit, handlers] });
      Object.defineProperty(handlers, "quarvel", { configurable: true, value: { postMessage: (message) =>
        post(message).then((reply) => {
          if (typeof reply === "string" && reply.startsWith("\\u0001")) {
            const head = JSON.parse(reply.slice(1, reply.indexOf("\\n")));
            if (head.parts.some(Array.isArray)) seen.parts++;
          }
          return reply;
        }) } });
      return true;`);
    await openByPath(app, dir);
    await waitForText(app, `commit number ${commits}`);
    // The box that scrolls the graph: the one after the tab bar.
    const box = `document.querySelector('[data-tour="tab-bar"]').nextElementSibling`;
    let scrolls = 0;
    await waitFor("the graph to page in the whole history", async () => {
      // To the end, where the graph asks for its next page; now and then away and back, as a person would.
      scrolls += 1;
      return run(app, `const box = ${box};
        box.scrollTop = arguments[0] % 8 === 0 ? box.scrollHeight - box.clientHeight - 3000 : box.scrollHeight;
        return document.body.innerText.includes("beginning of history");`, scrolls);
    }, 120000, 250);
    // The graph mounts the rows near the viewport: read them all, from the top down, by their place.
    const rows = new Map();
    const height = await run(app, `return ${box}.scrollHeight;`);
    for (let y = 0; y < height; y += 300) {
      const mounted = await app.executeAsync(`const box = ${box};
        box.scrollTop = args[0];
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        return [...document.querySelectorAll("[data-row-hash]")].map((row) =>
          [row.offsetTop, row.getAttribute("data-row-hash"), row.innerText]);`, y);
      for (const [top, hash, text] of mounted) rows.set(top, { hash, text });
    }
    const shown = [...rows.entries()].sort((a, b) => a[0] - b[0]).map(([, row]) => row);
    assert.deepEqual(shown.map((row) => row.hash), order);
    shown.forEach((row, i) => {
      assert.ok(row.text.includes(`commit number ${commits - i}\n`), row.text);
      assert.ok(row.text.includes(author), row.text);
    });
    assert.ok((await run(app, "return window.__replies.parts;")) > 0, "no answer came in parts");
    await app.screenshot("long-history-paged-in");
  });
});

describe("the tabs after the graph was scrolled", () => {
  let home;
  let app;
  before(async () => {
    home = makeHome();
    app = await Session.start({ display: display.display, home });
    await waitForText(app, "choose a folder");
  });
  after(async () => {
    await app?.close();
    home?.remove();
  });

  test("each tab shows its content from its top", async () => {
    const git = makeGit(home);
    const repo = makeRepoWithRemote(home, git, "scrolled", 40);
    await openByPath(app, repo.work);
    await waitForText(app, "commit number 40");
    const tabButton = (name) => `//*[@role="tab"][normalize-space(.)=${JSON.stringify(name)}]`;
    // The box that scrolls the tab's content: the one after the tab bar.
    const contentTop = `const box = document.querySelector('[data-tour="tab-bar"]').nextElementSibling;
      const first = box.firstElementChild.getBoundingClientRect();
      return { scrolled: box.scrollTop, offset: Math.round(first.top - box.getBoundingClientRect().top) };`;
    for (const name of ["branches", "commit", "stash"]) {
      await click(app, tabButton("graph"));
      await waitForText(app, "commit number 40");
      // Scrolled the way a wheel does it, well down the history.
      await run(app, `const box = document.querySelector('[data-tour="tab-bar"]').nextElementSibling;
        box.scrollBy({ top: 1500 }); box.dispatchEvent(new WheelEvent("wheel", { deltaY: 1500 })); return true;`);
      await waitFor("the graph to be scrolled", async () => (await run(app, contentTop)).scrolled > 0);
      await click(app, tabButton(name));
      await waitFor(`the ${name} tab to start at its top`, async () => {
        const at = await run(app, contentTop);
        return at.scrolled === 0 && at.offset >= 0;
      });
    }
    await waitForText(app, "nothing stashed right now");
    await settle(app);
    await app.screenshot("stash-tab-after-scroll");
  });
});

for (const [theme, env] of [["light", {}], ["dark", DARK]]) {
  describe(`the header at the window's minimum size (${theme})`, () => {
    let home;
    let app;
    before(async () => {
      home = makeHome();
      app = await Session.start({ display: display.display, home, env });
      await waitForText(app, "choose a folder");
    });
    after(async () => {
      await app?.close();
      home?.remove();
    });

    test("keeps every piece readable and apart at 900 x 600, with long names", async () => {
      const git = makeGit(home);
      const repo = makeRepoWithRemote(home, git, "a-repository-with-a-rather-long-name");
      git(repo.work, "switch", "-qc", "work/a-branch-name-that-goes-on-and-on", "main");
      git(repo.work, "push", "-q", "-u", "origin", "HEAD");
      // Drifted both ways from its upstream, one file changed, one action to undo.
      const other = join(repo.root, "other");
      git(repo.root, "clone", "-q", "-b", "work/a-branch-name-that-goes-on-and-on", repo.remote, other);
      writeFile(other, "theirs.txt", "theirs\n");
      git(other, "add", ".");
      git(other, "commit", "-qm", "theirs");
      git(other, "push", "-q");
      writeFile(repo.work, "mine.txt", "mine\n");
      git(repo.work, "add", ".");
      git(repo.work, "commit", "-qm", "mine");
      git(repo.work, "fetch", "-q");
      writeFile(repo.work, "file-1.txt", "changed\n");
      const head = git(repo.work, "rev-parse", "--short", "HEAD~1").trim();
      writeFile(join(repo.work, ".git"), "quarvel-undo-history.json", JSON.stringify([
        { id: "1", kind: "commit", action: { kind: "commit", targetHash: head }, label: "undo commit", timestamp_ms: Date.now() },
        { id: "2", kind: "commit", action: { kind: "commit", targetHash: head }, label: "undo commit", timestamp_ms: Date.now() - 1000 },
      ]));

      await app.post("/window/rect", { width: 900, height: 600 });
      await waitFor("the window to be 900 x 600", async () => {
        const size = await run(app, "return [window.innerWidth, window.innerHeight];");
        return size[0] <= 900 && size[1] <= 600;
      });
      await openByPath(app, repo.work);
      await waitFor("the header to show every piece", async () => {
        const text = await headerText(app);
        return text.includes("↑1") && text.includes("↓1") && text.includes("1 uncommitted") && text.includes("undo commit");
      });
      await settle(app);

      const pieces = await run(app, `
        const header = document.querySelector("header");
        const boxes = [];
        // Every leaf that shows text or is a control: none may overlap another, and text must not be cut to nothing.
        for (const el of header.querySelectorAll("span, button, svg")) {
          const r = el.getBoundingClientRect();
          const leaf = ![...el.children].some((c) => c.getBoundingClientRect().width > 0);
          if (!leaf || r.width === 0) continue;
          boxes.push({ text: el.textContent.trim() || el.tagName, left: r.left, right: r.right, top: r.top, bottom: r.bottom,
            cut: el.scrollWidth > el.clientWidth + 1, width: r.width });
        }
        return { boxes, width: header.scrollWidth, shown: header.clientWidth };`);
      assert.ok(pieces.width <= pieces.shown, "the header does not run past the window");
      const overlaps = [];
      for (let i = 0; i < pieces.boxes.length; i++) {
        for (let j = i + 1; j < pieces.boxes.length; j++) {
          const a = pieces.boxes[i];
          const b = pieces.boxes[j];
          const apart = a.right <= b.left + 0.5 || b.right <= a.left + 0.5 || a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
          if (!apart) overlaps.push(`${a.text} / ${b.text}`);
        }
      }
      assert.deepEqual(overlaps, []);
      // Only the two names may be cut, and each keeps more than a letter.
      const cut = pieces.boxes.filter((box) => box.cut).map((box) => box.text);
      for (const text of cut) assert.ok(["a-repository-with-a-rather-long-name", "work/a-branch-name-that-goes-on-and-on"].includes(text), `${text} is cut`);
      for (const box of pieces.boxes.filter((b) => b.cut)) assert.ok(box.width >= 50, `${box.text} keeps its room`);
      await app.screenshot(`header-900x600-${theme}`);
    });
  });
}
