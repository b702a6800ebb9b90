// The page's main road in the real window, against real repositories made here: the start and git-missing
// screens, the four ways of opening a repository, the graph, staging and committing, the explanation panel,
// undo, pull and push against a bare remote on disk, and the watcher finding changes made outside.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { Session, makeHome, startDisplay, waitFor } from "../support/session.mjs";
import {
  byButton,
  byLabel,
  click,
  find,
  makeGit,
  makeRepoWithRemote,
  openByPath,
  pageText,
  panelText,
  run,
  settle,
  type,
  waitForNoText,
  waitForText,
  workFolder,
  writeFile,
} from "../support/page.mjs";

const DARK = { GTK_THEME: "Adwaita:dark" };
const MARKUP_MESSAGE = `<b>bold</b> & <img src=x onerror="window.injected=1"> stays text`;

const sidebarButton = (label) => `//nav[@aria-label="commands"]//button[normalize-space(.)=${JSON.stringify(label)}]`;
const stagingCommit = `//*[@data-tour="staging"]//button[starts-with(normalize-space(.), "commit")]`;
const checkbox = (path) => `//input[@type="checkbox" and @aria-label=${JSON.stringify(path)}]`;

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display?.stop());

/** A folder on PATH holding only what the program is started through, and git once the test adds it. */
function pathWithoutGit(home) {
  const bin = join(home.path, "bin");
  mkdirSync(bin, { recursive: true });
  const driver = execFileSync("sh", ["-c", "command -v WebKitWebDriver"], { encoding: "utf8" }).trim();
  symlinkSync(driver, join(bin, "WebKitWebDriver"));
  return {
    PATH: bin,
    addGit() {
      symlinkSync(execFileSync("sh", ["-c", "command -v git"], { encoding: "utf8" }).trim(), join(bin, "git"));
    },
  };
}

for (const [theme, env] of [["light", {}], ["dark", DARK]]) {
  describe(`git missing (${theme})`, () => {
    test("shows the git-missing screen when git is not on PATH, and finds it after the retry", async () => {
      const home = makeHome();
      const path = pathWithoutGit(home);
      const app = await Session.start({ display: display.display, home, env: { ...env, PATH: path.PATH } });
      try {
        await waitForText(app, "git isn't installed");
        assert.equal((await pageText(app)).includes("choose a folder"), false);
        await settle(app);
        await app.screenshot(`git-missing-${theme}`);

        path.addGit();
        await click(app, byButton("i installed it, check again"));
        await waitForText(app, "choose a folder");
        await settle(app);
        await app.screenshot(`start-${theme}`);
      } finally {
        await app.close();
        home.remove();
      }
    });
  });
}

describe("the main road", () => {
  let home;
  let app;
  let git;
  let repo;
  before(async () => {
    home = makeHome();
    git = makeGit(home);
    repo = makeRepoWithRemote(home, git, "shop", 40);
    app = await Session.start({ display: display.display, home });
  });
  after(async () => {
    await app?.close();
    home?.remove();
  });

  test("opens a repository by its typed path and draws the graph in lanes", async () => {
    await waitForText(app, "choose a folder");
    await openByPath(app, repo.work);
    await waitForText(app, "merge the feature");
    const shown = await run(app, `
      const header = document.querySelector("header").innerText;
      const nodes = [...document.querySelectorAll("[data-node]")];
      const lanes = new Set(nodes.map((n) => Math.round(n.getBoundingClientRect().x)));
      return { header, lanes: lanes.size, merges: nodes.filter((n) => n.dataset.node === "merge").length,
               edges: document.querySelectorAll("[data-edge]").length,
               rows: document.querySelectorAll("[data-row-hash]").length };`);
    assert.match(shown.header, /shop/);
    assert.match(shown.header, /main/);
    assert.ok(shown.lanes >= 2, `the commits lie in ${shown.lanes} lane(s)`);
    assert.equal(shown.merges, 1);
    assert.ok(shown.edges >= shown.rows - 1);
    assert.equal(shown.rows, 30);
    await settle(app);
    await app.screenshot("graph-light");
  });

  test("pages in more history when the graph is scrolled to its end", async () => {
    await run(app, `for (const e of document.querySelectorAll("main *")) if (e.scrollHeight > e.clientHeight + 10) e.scrollTop = e.scrollHeight;`);
    await waitForText(app, "beginning of history");
    const rows = await run(app, `return document.querySelectorAll("[data-row-hash]").length;`);
    assert.equal(rows, 45);
    await waitForText(app, "commit number 1\n");
  });

  test("shows a file changed outside the program after the next poll, and stages it by its checkbox", async () => {
    await click(app, sidebarButton("commit"));
    writeFile(repo.work, "notes.txt", "written outside\n");
    await find(app, checkbox("notes.txt"), 10000);
    await click(app, checkbox("notes.txt"));
    await waitFor("the file to be staged", async () =>
      git(repo.work, "diff", "--cached", "--name-only").trim() === "notes.txt");
    await waitFor("its checkbox to be checked", () =>
      run(app, `return document.querySelector('input[aria-label="notes.txt"]').checked;`));
  });

  test("commits with a message full of markup, shown as text, and explains the commit", async () => {
    await type(app, byLabel("commit message"), MARKUP_MESSAGE);
    await settle(app);
    await app.screenshot("commit-tab-light");
    await click(app, stagingCommit);

    await waitForText(app, MARKUP_MESSAGE);
    assert.equal(git(repo.work, "log", "-1", "--format=%s").trim(), MARKUP_MESSAGE);
    const injected = await run(app, `return { b: document.querySelectorAll("#root b").length,
      img: document.querySelectorAll("#root img").length, ran: window.injected === 1 };`);
    assert.deepEqual(injected, { b: 0, img: 0, ran: false });

    await waitFor("the panel to explain the commit", async () => {
      const panel = await panelText(app);
      return panel.includes("git commit") && panel.includes("saves your staged changes as a new point in your branch's history.")
        && panel.includes("committed 1 file to main.");
    });
    await waitForText(app, "undo commit");
    await settle(app);
    await app.screenshot("explanation-light");
  });

  test("undoes the newest commit from the undo history", async () => {
    await click(app, sidebarButton("commit"));
    writeFile(repo.work, "second.txt", "second\n");
    await click(app, checkbox("second.txt"));
    await waitFor("second.txt to be staged", () => run(app,
      `const box = document.querySelector('input[aria-label="second.txt"]'); return box && box.checked;`));
    await type(app, byLabel("commit message"), "a second change");
    await click(app, stagingCommit);
    await waitForText(app, "a second change");

    await click(app, `//button[@title="show undo history"]`);
    await find(app, `//*[@aria-label="undo history"]`);
    await click(app, `(//*[@aria-label="undo history"]//button[normalize-space(.)="undo"])[1]`);
    await waitForText(app, "undo this?");
    await waitForText(app, "undoes the commit but keeps every change staged, ready to commit again.");
    await click(app, `//*[normalize-space(.)="undo this?"]/ancestor::*[.//button[normalize-space(.)="cancel"]][1]//button[normalize-space(.)="undo commit"]`);

    await waitForNoText(app, "a second change");
    assert.equal(git(repo.work, "log", "-1", "--format=%s").trim(), MARKUP_MESSAGE);
    assert.equal(git(repo.work, "diff", "--cached", "--name-only").trim(), "second.txt");
    await waitFor("the panel to explain the undo", async () => (await panelText(app)).includes("git reset --soft"));
  });

  test("pushes to the bare remote and pulls what another clone pushed there, each explained", async () => {
    git(repo.work, "commit", "-qm", "a second change, again");
    await waitForText(app, "a second change, again");
    await click(app, sidebarButton("push"));
    await waitFor("the panel to explain the push", async () => {
      const panel = await panelText(app);
      return panel.includes("git push") && panel.includes("uploads your commits so the remote matches your branch.")
        && /pushed 2 commits to origin/.test(panel);
    });
    assert.equal(git(repo.root, "--git-dir", repo.remote, "log", "-1", "--format=%s", "main").trim(), "a second change, again");

    const other = join(repo.root, "other");
    git(repo.root, "clone", "-q", repo.remote, other);
    writeFile(other, "from-other.txt", "hello\n");
    git(other, "add", ".");
    git(other, "commit", "-qm", "pushed from another clone");
    git(other, "push", "-q");

    await click(app, sidebarButton("pull"));
    await waitForText(app, "pushed from another clone");
    await waitFor("the panel to explain the pull", async () => {
      const panel = await panelText(app);
      // The pull runs as its fetch and then the merge of what it fetched, and shows both.
      return panel.includes("git fetch") && panel.includes("git merge --no-edit") && /pulled 1 commit from origin/.test(panel);
    });
  });

  test("shows a commit made outside the program after the next poll", async () => {
    git(repo.work, "commit", "-q", "--allow-empty", "-m", "made outside the program");
    await waitForText(app, "made outside the program", 10000);
  });
});

describe("other ways in", () => {
  let home;
  let git;
  let picks;
  let app;
  before(async () => {
    home = makeHome();
    git = makeGit(home);
    picks = join(home.path, "picks");
    app = await Session.start({ display: display.display, home, env: { QUARVEL_AUTOMATION_PICKS: picks } });
  });
  after(async () => {
    await app?.close();
    home?.remove();
  });

  test("offers to initialise a folder that is not a repository, with a remote", async () => {
    const folder = workFolder(home, "fresh");
    const remote = join(home.path, "fresh-remote.git");
    git(home.path, "init", "-q", "--bare", remote);
    await waitForText(app, "choose a folder");
    await openByPath(app, folder);
    await waitForText(app, "that folder isn't a git repository yet");
    await type(app, byLabel("remote URL"), remote);
    await click(app, byButton("initialize repository"));
    await find(app, byButton("switch repo"));
    assert.equal(git(folder, "remote", "get-url", "origin").trim(), remote);
    assert.equal(existsSync(join(folder, ".git")), true);
    await click(app, byButton("switch repo"));
  });

  test("clones a bare repository on disk into the folder the picker answers", async () => {
    const source = makeRepoWithRemote(home, git, "library", 3);
    const parent = workFolder(home, "clones");
    writeFileSync(picks, `${parent}\n`);
    await click(app, byButton("clone from a URL"));
    await type(app, byLabel("repository URL"), source.remote);
    await click(app, byButton("clone"));
    await waitForText(app, "merge the feature");
    assert.equal(git(join(parent, "remote"), "log", "-1", "--format=%s").trim(), "merge the feature");
    await click(app, byButton("switch repo"));
  });

  test("opens the folder the picker answers with choose a folder", async () => {
    const source = makeRepoWithRemote(home, git, "picked", 2);
    writeFileSync(picks, `${source.work}\n`);
    await click(app, byButton("choose a folder"));
    await waitForText(app, "an open topic");
    assert.match(await run(app, `return document.querySelector("header").innerText;`), /picked/);
  });
});

describe("answers for a repository that is no longer open", () => {
  test("are dropped: a push that ends after another repository was opened stores nothing there", async () => {
    const home = makeHome();
    const git = makeGit(home);
    const slow = makeRepoWithRemote(home, git, "slowrepo", 2);
    const fast = makeRepoWithRemote(home, git, "fastrepo", 2);
    git(slow.work, "commit", "-q", "--allow-empty", "-m", "only in the slow repository");
    // git on the program's PATH holds the slow repository's push until the test lets it go.
    const bin = join(home.path, "gate");
    mkdirSync(bin);
    const gate = join(home.path, "release");
    const realGit = execFileSync("sh", ["-c", "command -v git"], { encoding: "utf8" }).trim();
    writeFileSync(join(bin, "git"), `#!/bin/sh
case "$*" in *slowrepo*" push"*) while [ ! -e "${gate}" ]; do sleep 0.05; done;; esac
exec "${realGit}" "$@"
`, { mode: 0o755 });
    const app = await Session.start({ display: display.display, home, env: { PATH: `${bin}:${process.env.PATH}` } });
    try {
      await waitForText(app, "choose a folder");
      await openByPath(app, slow.work);
      await waitForText(app, "only in the slow repository");
      await click(app, sidebarButton("push"));
      await click(app, byButton("switch repo"));
      await openByPath(app, fast.work);
      await waitForText(app, "an open topic");
      assert.match(await run(app, `return document.querySelector("header").innerText;`), /fastrepo/);

      writeFileSync(gate, "");
      // The push is explained wherever it ran; its refresh and its undo entry belong to the slow repository.
      await waitFor("the panel to explain the push", async () => (await panelText(app)).includes("git push"));
      await waitFor("the push to end", () => run(app, `
        const push = [...document.querySelectorAll('nav[aria-label="commands"] button')]
          .find((b) => b.innerText.trim() === "push");
        return push && !push.disabled;`));
      assert.equal(git(slow.root, "--git-dir", slow.remote, "log", "-1", "--format=%s", "main").trim(),
        "only in the slow repository");
      assert.equal((await pageText(app)).includes("only in the slow repository"), false);
      assert.match(await run(app, `return document.querySelector("header").innerText;`), /fastrepo/);
      assert.equal((await pageText(app)).includes("undo push"), false);
      const fastHistory = join(fast.work, ".git", "quarvel-undo-history.json");
      assert.ok(!existsSync(fastHistory) || !readFileSync(fastHistory, "utf8").includes("push"));
    } finally {
      await app.close();
      home.remove();
    }
  });
});

describe("dark theme", () => {
  test("draws the graph, the commit tab and the explanation panel dark", async () => {
    const home = makeHome();
    const git = makeGit(home);
    const repo = makeRepoWithRemote(home, git, "shop", 12);
    const app = await Session.start({ display: display.display, home, env: DARK });
    try {
      await waitForText(app, "choose a folder");
      await openByPath(app, repo.work);
      await waitForText(app, "merge the feature");
      await settle(app);
      await app.screenshot("graph-dark");

      writeFile(repo.work, "notes.txt", "dark notes\n");
      await click(app, sidebarButton("commit"));
      await click(app, checkbox("notes.txt"));
      await waitFor("notes.txt to be staged", () => run(app,
        `const box = document.querySelector('input[aria-label="notes.txt"]'); return box && box.checked;`));
      await type(app, byLabel("commit message"), "write the notes");
      await settle(app);
      await app.screenshot("commit-tab-dark");
      await click(app, stagingCommit);
      await waitFor("the panel to explain the commit", async () => (await panelText(app)).includes("git commit"));
      await settle(app);
      await app.screenshot("explanation-dark");
    } finally {
      await app.close();
      home.remove();
    }
  });
});

describe("a long list of changed files", () => {
  const COUNT = 3000;
  const FAR = 2718;
  const name = (i) => `files/f${String(i).padStart(4, "0")}.txt`;
  let home;
  let app;
  let git;
  let work;
  before(async () => {
    home = makeHome();
    git = makeGit(home);
    work = workFolder(home, "many");
    git(work, "init", "-q", "-b", "main");
    for (let i = 0; i < COUNT; i++) writeFile(work, name(i), `first ${i}\n`);
    git(work, "add", "-A");
    git(work, "commit", "-q", "-m", "three thousand files");
    for (let i = 0; i < COUNT; i++) writeFile(work, name(i), `second ${i}\n`);
    app = await Session.start({ display: display.display, home });
  });
  after(async () => {
    await app?.close();
    home?.remove();
  });

  test("stages a file far down the list by its checkbox, the rows between out of the document", async () => {
    await waitForText(app, "choose a folder");
    await openByPath(app, work);
    await waitForText(app, "three thousand files");
    await click(app, sidebarButton("commit"));
    await find(app, checkbox(name(0)), 15000);
    const mounted = await run(app, `return document.querySelectorAll("li[data-path]").length;`);
    assert.ok(mounted > 10 && mounted < 200, `${mounted} rows in the document`);

    // Scrolled to by its place (rows have one height), since a row out of reach is not in the document yet.
    await app.executeAsync(`const row = document.querySelector("li[data-path]");
      const list = row.parentElement;
      let s = list; while (s && s.scrollHeight <= s.clientHeight + 5) s = s.parentElement;
      s.scrollTop += list.getBoundingClientRect().top + ${FAR} * row.offsetHeight - innerHeight / 2;
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      while (!document.querySelector('input[aria-label="${name(FAR)}"]')) await frame();
      await frame();`);
    assert.equal(await run(app, `return document.querySelector('input[aria-label="${name(1)}"]');`), null);
    await click(app, checkbox(name(FAR)));
    await waitFor("the far file to be staged", async () => git(work, "diff", "--cached", "--name-only").trim() === name(FAR));
    await waitFor("its checkbox to be checked", () =>
      run(app, `return document.querySelector('input[aria-label="${name(FAR)}"]').checked;`));
    assert.match(await pageText(app), /commit 1 file\b/);
    await settle(app);
    await app.screenshot("staging-long-list");
  });
});
