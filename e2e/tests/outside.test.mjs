// Changes made outside the program while the window has the focus, shown within a poll of the watcher: a file the
// hunk view shows changed again, and commits fetched in a terminal (the graph's kept history and the header).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { tab } from "../support/dialogs.mjs";
import { Session, makeHome, startDisplay } from "../support/session.mjs";
import {
  click,
  find,
  makeGit,
  makeRepoWithRemote,
  openByPath,
  run,
  settle,
  waitForNoText,
  waitForText,
  writeFile,
} from "../support/page.mjs";

const sidebarButton = (label) => `//nav[@aria-label="commands"]//button[normalize-space(.)=${JSON.stringify(label)}]`;
const fileRow = (path) => `//li[.//input[@type="checkbox" and @aria-label=${JSON.stringify(path)}]]`;
const headerText = (app) => run(app, `return document.querySelector("header").innerText;`);

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display?.stop());

describe("changes made outside the program", () => {
  let home;
  let app;
  let repo;
  let git;
  before(async () => {
    home = makeHome();
    git = makeGit(home);
    repo = makeRepoWithRemote(home, git, "outside");
    app = await Session.start({ display: display.display, home });
    await waitForText(app, "choose a folder");
    await openByPath(app, repo.work);
    await waitForText(app, "merge the feature");
  });
  after(async () => {
    await app?.close();
    home?.remove();
  });

  test("the hunk view of a modified file shows its content again when the file changes once more", async () => {
    writeFile(repo.work, "main.txt", "main moves on\nfirst edit outside\n");
    await click(app, sidebarButton("commit"));
    await click(app, fileRow("main.txt"));
    await waitForText(app, "first edit outside");
    // Still modified, so the status reads the same: only the file's content on disk has changed.
    writeFile(repo.work, "main.txt", "main moves on\nsecond edit outside\n");
    await waitForText(app, "second edit outside", 10000);
    await waitForNoText(app, "first edit outside");
    await settle(app);
    await app.screenshot("hunk-view-reloaded");
    git(repo.work, "checkout", "--", "main.txt");
  });

  test("commits fetched in a terminal show in the graph, and the header says the branch is behind", async () => {
    await click(app, tab("graph"));
    await waitForText(app, "merge the feature");
    // Another clone pushes a commit; the working folder fetches it, as a terminal beside the window would.
    const other = `${repo.root}/other`;
    git(repo.root, "clone", "-q", repo.remote, other);
    git(other, "commit", "-q", "--allow-empty", "-m", "pushed from another clone");
    git(other, "push", "-q", "origin", "main");
    git(repo.work, "fetch", "-q", "origin");
    await waitForText(app, "pushed from another clone", 10000);
    await find(app, `//header//*[contains(normalize-space(.), "↓1")]`, 10000);
    assert.match(await headerText(app), /↓1/);
    // The rows move down to make room for the new one: the picture is of where they come to rest.
    await settle(app);
    await app.screenshot("fetched-outside");
  });
});
