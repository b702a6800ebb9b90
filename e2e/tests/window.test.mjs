// The window as a day of ordinary work meets it: a failed action shown with learning mode off, the tabs after the
// graph was scrolled, a long history paged in, and the header at the window's minimum size with every piece of it
// in use.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { Session, makeHome, startDisplay, waitFor } from "../support/session.mjs";
import {
  byButton,
  click,
  makeGit,
  makeRepoWithRemote,
  openByPath,
  pageText,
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

/**
 * The characters of an element's text that are on screen: each one whose box lies within every box that clips
 * it, and, in a box cut with an ellipsis, clear of the ellipsis. A run of hidden characters reads "…".
 */
const shownText = (app, selector) =>
  run(app, `const el = document.querySelector(${JSON.stringify(selector)});
    if (!el) return null;
    const ellipsisWidth = (box) => {
      const probe = document.createElement("span");
      probe.textContent = "\u2026";
      probe.style.font = getComputedStyle(box).font;
      document.body.append(probe);
      const width = probe.getBoundingClientRect().width;
      probe.remove();
      return width;
    };
    const clipOf = (node) => {
      let left = -Infinity;
      let right = Infinity;
      for (let at = node.parentElement; at && at !== document.body; at = at.parentElement) {
        const style = getComputedStyle(at);
        if (style.overflowX === "visible") continue;
        const box = at.getBoundingClientRect();
        const cut = style.textOverflow === "ellipsis" && at.scrollWidth > at.clientWidth + 1;
        left = Math.max(left, box.left);
        right = Math.min(right, box.right - (cut ? ellipsisWidth(at) : 0));
      }
      return { left, right };
    };
    let shown = "";
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const clip = clipOf(node);
      for (let i = 0; i < node.data.length; i++) {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const box = range.getBoundingClientRect();
        const visible = box.width > 0 && box.left >= clip.left - 0.5 && box.right <= clip.right + 0.5;
        if (visible) shown += node.data[i];
        else if (!shown.endsWith("\u2026")) shown += "\u2026";
      }
    }
    return shown;`);

/**
 * Every piece of the header that shows text or is a control stands apart from the others, the header does not run
 * past the window, and only the names (`names`: a piece of one of them) are cut, each keeping its room.
 */
async function assertHeaderApart(app, names) {
  const pieces = await run(app, `
    const header = document.querySelector("header");
    const shown = [];
    for (const el of header.querySelectorAll("span, button, svg")) {
      const r = el.getBoundingClientRect();
      const leaf = ![...el.children].some((c) => c.getBoundingClientRect().width > 0);
      const ownText = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.data.trim() !== "");
      if ((leaf || ownText || el.tagName === "BUTTON") && r.width > 0) shown.push(el);
    }
    const boxes = shown.map((el) => {
      const r = el.getBoundingClientRect();
      return { text: el.textContent.trim() || el.tagName, left: r.left, right: r.right, top: r.top, bottom: r.bottom,
        cut: el.scrollWidth > el.clientWidth + 1, width: r.width };
    });
    // A chip and the dot inside it are one piece.
    const overlaps = [];
    for (let i = 0; i < shown.length; i++) {
      for (let j = i + 1; j < shown.length; j++) {
        if (shown[i].contains(shown[j]) || shown[j].contains(shown[i])) continue;
        const a = boxes[i];
        const b = boxes[j];
        const apart = a.right <= b.left + 0.5 || b.right <= a.left + 0.5 || a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
        if (!apart) overlaps.push(a.text + " / " + b.text);
      }
    }
    return { boxes, overlaps, width: header.scrollWidth, shown: header.clientWidth };`);
  assert.ok(pieces.width <= pieces.shown, "the header does not run past the window");
  assert.deepEqual(pieces.overlaps, [], pieces.boxes.map((b) => `${b.text} ${Math.round(b.left)}+${Math.round(b.width)}`).join(", "));
  const cut = pieces.boxes.filter((box) => box.cut);
  for (const box of cut) assert.ok(names.some((name) => name.includes(box.text)), `${box.text} is cut`);
  for (const box of cut) assert.ok(box.width >= 30, `${box.text} keeps its room`);
}

let display;
before(async () => {
  display = await startDisplay({ screen: "1920x1080" });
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
      // Two branches that differ only at the end of a long shared beginning.
      git(repo.work, "branch", "work/a-branch-name-that-goes-on-and-off", "main");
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
        // The undo button shows its icon alone at this size: its label is its name.
        const undo = await run(app, `return document.querySelector('header button[aria-label="undo commit"]') !== null;`);
        return text.includes("↑1") && text.includes("↓1") && text.includes("1 uncommitted") && undo;
      });
      await settle(app);

      const names = ["a-repository-with-a-rather-long-name", "work/a-branch-name-that-goes-on-and-on", "work/a-branch-name-that-goes-on-and-off"];
      await assertHeaderApart(app, names);
      await app.screenshot(`header-900x600-${theme}`);

      // The branch shown tells itself apart from the other one of the same beginning, and the repository's name
      // keeps a readable part.
      const pill = (name) => `header [title=${JSON.stringify(name)}]`;
      const repoName = await shownText(app, `header [title="a-repository-with-a-rather-long-name"]`);
      const shownOn = await shownText(app, pill("work/a-branch-name-that-goes-on-and-on"));
      git(repo.work, "switch", "-q", "work/a-branch-name-that-goes-on-and-off");
      await waitFor("the header to show the other branch", () =>
        run(app, `return document.querySelector(${JSON.stringify(pill("work/a-branch-name-that-goes-on-and-off"))}) !== null;`));
      await settle(app);
      await assertHeaderApart(app, names);
      const shownOff = await shownText(app, pill("work/a-branch-name-that-goes-on-and-off"));
      await app.screenshot(`header-900x600-other-branch-${theme}`);
      const readable = (text) => text.replaceAll("\u2026", "").length;
      assert.notEqual(shownOn, shownOff, `"${shownOn}" and "${shownOff}" read alike`);
      assert.ok(shownOn.endsWith("on-and-on") && shownOff.endsWith("on-and-off"), `${shownOn} / ${shownOff}`);
      assert.ok(readable(shownOn) >= 14 && readable(shownOff) >= 14, `${shownOn} / ${shownOff} keep a readable part`);
      assert.ok(readable(repoName) >= 8, `${repoName} keeps a readable part`);

      // Just past each width where a label comes back, the pieces still stand apart and the end still shows.
      for (const width of [1081, 1281]) {
        await app.post("/window/rect", { width, height: 700 });
        await waitFor(`the window to be ${width} wide`, async () => (await run(app, "return window.innerWidth;")) === width);
        await settle(app);
        await assertHeaderApart(app, names);
        const shown = await shownText(app, pill("work/a-branch-name-that-goes-on-and-off"));
        assert.ok(shown.endsWith("on-and-off"), `${shown} at ${width}`);
      }
    });

    test("cuts nothing at 1920 x 1080", async () => {
      const git = makeGit(home);
      const repo = makeRepoWithRemote(home, git, "a-repository-with-a-rather-long-name");
      git(repo.work, "switch", "-qc", "work/a-branch-name-that-goes-on-and-on", "main");
      const head = git(repo.work, "rev-parse", "--short", "HEAD~1").trim();
      writeFile(join(repo.work, ".git"), "quarvel-undo-history.json", JSON.stringify([
        { id: "1", kind: "commit", action: { kind: "commit", targetHash: head }, label: "undo commit", timestamp_ms: Date.now() },
      ]));
      await app.post("/window/rect", { width: 1920, height: 1080 });
      await waitFor("the window to be 1920 x 1080", async () => {
        const size = await run(app, "return [window.innerWidth, window.innerHeight];");
        return size[0] >= 1900 && size[1] >= 1000;
      });
      if (await run(app, `return document.querySelector("header") !== null;`)) await click(app, byButton("switch repo"));
      await openByPath(app, repo.work);
      await waitFor("the header to show the undo button", async () => (await headerText(app)).includes("undo commit"));
      await settle(app);
      for (const name of ["a-repository-with-a-rather-long-name", "work/a-branch-name-that-goes-on-and-on"]) {
        assert.equal(await shownText(app, `header [title=${JSON.stringify(name)}]`), name);
      }
      await app.screenshot(`header-1920x1080-${theme}`);
    });
  });
}

describe("the graph by keyboard", () => {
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

  // WebDriver's names of the keys pressed.
  const KEYS = { Tab: "\uE004", Enter: "\uE007", Escape: "\uE00C", PageUp: "\uE00E", PageDown: "\uE00F", End: "\uE010",
    Home: "\uE011", ArrowUp: "\uE013", ArrowDown: "\uE015" };
  const press = (...keys) => app.post("/actions", { actions: [{ type: "key", id: "keyboard",
    actions: keys.flatMap((key) => [{ type: "keyDown", value: KEYS[key] }, { type: "keyUp", value: KEYS[key] }]) }] });
  // Where the keyboard is: the row's place in the history (or none), whether it shows its focus ring and lies
  // wholly in the scrolled box, the box's scroll, and the text of what has the focus.
  const focus = () => run(app, `const box = document.querySelector('[data-tour="tab-bar"]').nextElementSibling;
    const active = document.activeElement;
    const rowEl = active.closest("[data-row-hash]");
    const rows = [...document.querySelectorAll("[data-row-hash]")].filter((r) => !r.hasAttribute("aria-hidden"));
    const hash = rowEl ? rowEl.getAttribute("data-row-hash") : null;
    const at = rowEl ? rowEl.getBoundingClientRect() : null;
    const view = box.getBoundingClientRect();
    return { hash, row: hash ? window.__order.indexOf(hash) : -1, text: active.textContent.trim().slice(0, 40),
      ring: rowEl === active && getComputedStyle(active).outlineStyle === "solid",
      inView: at !== null && at.top >= view.top - 1 && at.bottom <= view.bottom + 1,
      scrolled: box.scrollTop, rows: rows.length };`);

  for (const [width, height] of [[900, 600], [1920, 1080]]) {
    test(`reaches every commit and its menu without the mouse at ${width} x ${height}`, async () => {
      const git = makeGit(home);
      const repo = makeRepoWithRemote(home, git, `keys-${width}`, 80);
      const order = git(repo.work, "log", "--format=%H", "--all", "--topo-order").trim().split("\n");
      await app.post("/window/rect", { width, height });
      await waitFor(`the window to be ${width} x ${height}`, async () => {
        const size = await run(app, "return [window.innerWidth, window.innerHeight];");
        return Math.abs(size[0] - width) <= 20 && Math.abs(size[1] - height) <= 20;
      });
      if (await run(app, `return document.querySelector("header") !== null;`)) await click(app, byButton("switch repo"));
      await openByPath(app, repo.work);
      await waitForText(app, "commit number 78");
      await settle(app);
      await run(app, `window.__order = ${JSON.stringify(order)}; return true;`);

      // From the tab bar, Tab reaches the graph's one row in the tab order: the newest commit.
      await run(app, `document.querySelector('[data-tour="tab-bar"] [role="tab"]:last-child').focus(); return true;`);
      await waitFor("Tab to reach a commit", async () => {
        if ((await focus()).hash !== null) return true;
        await press("Tab");
        return false;
      });
      let at = await focus();
      assert.equal(at.row, 0);
      assert.ok(at.ring, "the focused row shows its ring");

      await press("ArrowDown", "ArrowDown");
      assert.equal((await focus()).row, 2);
      // A page further down, the box has scrolled with the focus, which is in view.
      await press("PageDown");
      at = await focus();
      assert.ok(at.row >= 5 && at.scrolled > 0 && at.inView, JSON.stringify(at));
      await press("End");
      await waitFor("the last loaded commit to have the focus, in view", async () => {
        at = await focus();
        return at.row >= 29 && at.inView;
      });
      await settle(app);
      await app.screenshot(`graph-keyboard-end-${width}x${height}`);
      await press("Home");
      at = await focus();
      assert.ok(at.row === 0 && at.scrolled === 0 && at.inView, JSON.stringify(at));

      // "main moves on", an earlier commit of main: Enter opens its menu with the focus on the first choice,
      // Escape closes it and the focus is back on the row.
      await press("ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown");
      const target = (await focus()).hash;
      assert.equal(target, git(repo.work, "rev-parse", "main~1").trim());
      await press("Enter");
      await waitFor("the menu to have the focus", async () => (await focus()).text === "reset to here");
      await settle(app);
      const menu = await run(app, `const box = document.querySelector('[data-tour="tab-bar"]').nextElementSibling.getBoundingClientRect();
        const menu = document.querySelector("[data-commit-popup]").getBoundingClientRect();
        return { box: [box.top, box.bottom], menu: [menu.top, menu.bottom] };`);
      assert.ok(menu.menu[0] >= menu.box[0] - 1 && menu.menu[1] <= menu.box[1] + 1, `the whole menu is in view: ${JSON.stringify(menu)}`);
      await settle(app);
      await app.screenshot(`graph-keyboard-menu-${width}x${height}`);
      await press("Escape");
      await waitFor("the menu to close back onto its row", async () => {
        const now = await focus();
        return now.hash === target && now.text !== "reset to here" && !(await pageText(app)).includes("reset to here");
      });
    });
  }
});
