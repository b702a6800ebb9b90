// The window as a day of ordinary work meets it: a failed action shown with learning mode off, the tabs after the
// graph was scrolled, and the header at the window's minimum size with every piece of it in use.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { Session, makeHome, startDisplay, waitFor } from "../support/session.mjs";
import { click, makeGit, makeRepoWithRemote, openByPath, panelText, run, settle, waitForText, writeFile } from "../support/page.mjs";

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
