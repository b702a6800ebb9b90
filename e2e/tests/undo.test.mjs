// Undo in the real window, against real repositories: an undo whose branch has moved on since names what else
// it takes before anything runs, a stash undo pops exactly its own entry, and a confirmed undo runs once however
// often its button is pressed. Light and dark.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { Session, makeHome, startDisplay, waitFor } from "../support/session.mjs";
import {
  byLabel,
  click,
  find,
  makeGit,
  makeRepoWithRemote,
  openByPath,
  panelText,
  run,
  settle,
  type,
  waitForNoText,
  waitForText,
  writeFile,
} from "../support/page.mjs";

const DARK = { GTK_THEME: "Adwaita:dark" };

const sidebarButton = (label) => `//nav[@aria-label="commands"]//button[normalize-space(.)=${JSON.stringify(label)}]`;
const tabButton = (label) => `//button[.//span[normalize-space(.)=${JSON.stringify(label)}]]`;
const stagingCommit = `//*[@data-tour="staging"]//button[starts-with(normalize-space(.), "commit")]`;
const checkbox = (path) => `//input[@type="checkbox" and @aria-label=${JSON.stringify(path)}]`;
const headerUndo = `//button[@data-tour="undo-button"]`;
const dialogButton = (title, label) =>
  `//*[@role="dialog" and .//*[normalize-space(.)=${JSON.stringify(title)}]]//button[normalize-space(.)=${JSON.stringify(label)}]`;

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display?.stop());

/** Picks a branch in one of the branches tab's selects, the way a change of the select reaches React. */
function chooseBranch(app, label, branch) {
  return run(app, `
    const select = document.querySelector(${JSON.stringify(`select[aria-label="${label}"]`)});
    select.focus();
    const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
    setter.call(select, ${JSON.stringify(branch)});
    select.dispatchEvent(new Event("change", { bubbles: true }));
    return select.value;`);
}

/** Commits one new file through the commit tab. */
async function commitInWindow(app, repo, file, message) {
  await click(app, sidebarButton("commit"));
  writeFile(repo.work, file, `${message}\n`);
  await find(app, checkbox(file), 10000);
  await click(app, checkbox(file));
  await waitFor(`${file} to be staged`, () => run(app,
    `const box = document.querySelector(${JSON.stringify(`input[aria-label="${file}"]`)}); return box && box.checked;`));
  await type(app, byLabel("commit message"), message);
  await click(app, stagingCommit);
  await waitForText(app, message);
}

/** Stashes one changed file through the sidebar's stash dialog, under a label. */
async function stashInWindow(app, label, file) {
  // The dialog lists the files the last status found: wait until it has this one.
  await click(app, sidebarButton("commit"));
  try {
    await find(app, checkbox(file), 10000);
  } catch (error) {
    // What the commit tab listed instead.
    const text = await run(app, `return document.getElementById("root").innerText.slice(0, 800);`).catch(() => null);
    await app.screenshot(`stash-${label}-no-${file}`).catch(() => {});
    throw new Error(`${error.message}; the window showed ${JSON.stringify(text)}`);
  }
  await click(app, sidebarButton("stash"));
  await waitForText(app, "set changes aside");
  await type(app, `//*[@role="dialog"]//input[@type="text"]`, label);
  const box = `//*[@role="dialog"]//input[@type="checkbox" and @aria-label=${JSON.stringify(file)}]`;
  await find(app, box, 10000);
  if (!(await run(app, `return document.querySelector('[role="dialog"] input[aria-label=${JSON.stringify(file)}]').checked;`))) {
    await click(app, box);
  }
  await click(app, `//*[@role="dialog"]//button[normalize-space(.)="stash 1 file"]`);
}

for (const [theme, env] of [["light", {}], ["dark", DARK]]) {
  describe(`undo you can trust (${theme})`, () => {
    let home;
    let app;
    let git;
    let repo;
    before(async () => {
      home = makeHome();
      git = makeGit(home);
      repo = makeRepoWithRemote(home, git, "shop", 6);
      app = await Session.start({ display: display.display, home, env });
      await waitForText(app, "choose a folder");
      await openByPath(app, repo.work);
      await waitForText(app, "merge the feature");
    });
    after(async () => {
      await app?.close();
      home?.remove();
    });

    test("commit, then a merge from the branches tab: the header's undo names the merge before it takes it", async () => {
      const parent = git(repo.work, "rev-parse", "HEAD").trim();
      await commitInWindow(app, repo, "x.txt", "commit x in the window");
      await waitForText(app, "undo commit");

      await click(app, tabButton("branches"));
      assert.equal(await chooseBranch(app, "merge into main", "topic"), "topic");
      await click(app, `//button[normalize-space(.)="merge" and not(@disabled)]`);
      await waitForText(app, "merge this branch?");
      await click(app, dialogButton("merge this branch?", "merge"));
      await waitFor("the merge to land", () => git(repo.work, "log", "-1", "--format=%s").trim().startsWith("Merge branch 'topic'"));
      const merge = git(repo.work, "rev-parse", "--short=7", "HEAD").trim();
      const topic = git(repo.work, "rev-parse", "--short=7", "topic").trim();

      await click(app, headerUndo);
      await waitForText(app, "undo this?");
      await waitForText(app, "main has moved on since: this also takes 2 later commits off it and keeps their changes staged:");
      const listed = await run(app, `return [...document.querySelectorAll('[aria-label="commits this also takes"] li')].map((li) => li.innerText.replace(/\\s+/g, " ").trim());`);
      assert.deepEqual(listed, [`${merge} Merge branch 'topic'`, `${topic} an open topic`]);
      await settle(app);
      await app.screenshot(`undo-names-merge-${theme}`);

      // Nothing ran yet: cancelling keeps everything.
      await click(app, dialogButton("undo this?", "cancel"));
      assert.equal(git(repo.work, "rev-parse", "--short=7", "HEAD").trim(), merge);

      await click(app, headerUndo);
      await waitForText(app, "main has moved on since");
      await click(app, dialogButton("undo this?", "undo commit"));
      await waitFor("the branch to be back before the commit", () => git(repo.work, "rev-parse", "HEAD").trim() === parent);
      const staged = git(repo.work, "diff", "--cached", "--name-only").trim().split("\n").sort();
      assert.deepEqual(staged, ["topic.txt", "x.txt"]);
      await waitFor("the panel to explain the undo", async () => (await panelText(app)).includes("git reset --soft " + parent));
      git(repo.work, "commit", "-qm", "keep the work");
    });

    test("switching branches: an undo that belongs to main only says why it can't run", async () => {
      await commitInWindow(app, repo, "y.txt", "commit y on main");
      git(repo.work, "switch", "-q", "feature");
      await waitFor("the header to show feature", () => run(app, `return document.querySelector("header").innerText.includes("feature");`));
      const tip = git(repo.work, "rev-parse", "HEAD").trim();
      await click(app, headerUndo);
      await waitForText(app, "can't undo this");
      await waitForText(app, "this undo belongs to main, and feature is checked out now. switch back to main first, then undo.");
      await settle(app);
      await app.screenshot(`undo-refused-${theme}`);
      await click(app, dialogButton("can't undo this", "close"));
      assert.equal(git(repo.work, "rev-parse", "HEAD").trim(), tip);
      assert.equal(git(repo.work, "status", "--porcelain").trim(), "");
      git(repo.work, "switch", "-q", "main");
    });

    test("two stashes from the sidebar: undoing the older pops exactly that one, once, however often it is pressed", async () => {
      writeFile(repo.work, "file-1.txt", "older change\n");
      await stashInWindow(app, "older", "file-1.txt");
      await waitFor("the older stash", () => git(repo.work, "stash", "list").includes("older"));
      writeFile(repo.work, "file-2.txt", "newer change\n");
      await stashInWindow(app, "newer", "file-2.txt");
      await waitFor("the newer stash", () => git(repo.work, "stash", "list").includes("newer"));

      // An entry picked and its confirmation cancelled ran nothing, and the panel never says it runs.
      for (let round = 0; round < 10; round++) {
        await click(app, `//button[@title="show undo history"]`);
        await find(app, `//*[@aria-label="undo history"]`);
        await click(app, `(//*[@aria-label="undo history"]//button[normalize-space(.)="undo"])[2]`);
        await waitForText(app, "brings back the changes you just stashed.");
        await click(app, dialogButton("undo this?", "cancel"));
        await waitForNoText(app, "brings back the changes you just stashed.");
        await settle(app);
        const panel = await panelText(app);
        assert.ok(!panel.includes("running"), `round ${round + 1}: the panel says ${JSON.stringify(panel)}`);
        assert.ok(panel.includes("saved 1 changed file."), `round ${round + 1}: the panel keeps the stash`);
      }
      assert.equal(git(repo.work, "stash", "list", "--format=%gs").trim(), "On main: newer\nOn main: older");

      await click(app, `//button[@title="show undo history"]`);
      await find(app, `//*[@aria-label="undo history"]`);
      // The rows, newest first: undo stash (newer), undo stash (older), ...
      await click(app, `(//*[@aria-label="undo history"]//button[normalize-space(.)="undo"])[2]`);
      await waitForText(app, "brings back the changes you just stashed.");
      await settle(app);
      await app.screenshot(`undo-stash-${theme}`);
      // Two presses in one go, before the page draws again.
      const pressed = await run(app, `
        const button = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.innerText.trim() === "undo stash");
        button.click();
        button.click();
        return true;`);
      assert.equal(pressed, true);
      await waitFor("the older stash to be popped", () => !git(repo.work, "stash", "list").includes("older"));
      await waitFor("the panel to explain the undo", async () => (await panelText(app)).includes("git stash pop stash@{1}"));
      const stashes = git(repo.work, "stash", "list", "--format=%gs").trim().split("\n");
      assert.deepEqual(stashes, ["On main: newer"]);
      assert.equal(git(repo.work, "diff", "--name-only").trim(), "file-1.txt");
      git(repo.work, "checkout", "--", "file-1.txt");

      // Popped from elsewhere: its undo refuses and the entry goes.
      git(repo.work, "stash", "pop", "-q");
      git(repo.work, "checkout", "--", "file-2.txt");
      await click(app, headerUndo);
      await waitForText(app, "that stash is no longer in your stash list (it was popped or dropped), so there's nothing to bring back.");
      await click(app, dialogButton("can't undo this", "close"));
      assert.equal(git(repo.work, "status", "--porcelain").trim(), "");
    });
  });
}
