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
