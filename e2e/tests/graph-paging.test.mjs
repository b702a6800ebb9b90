// The graph's pages against answers that change under them: a push and a commit made outside while the history is
// paged. What the window draws after them is what a window opened afresh on the repository draws: the same rows,
// the same edges at the same places, solid or dotted alike, the lines to parents below the rows included.
import assert from "node:assert/strict";
import { after, afterEach, before, describe, test } from "node:test";

import { Session, makeHome, startDisplay, waitFor } from "../support/session.mjs";
import { importRepo, openByPath, run, settle, waitForText, workFolder } from "../support/page.mjs";

// The box that scrolls the graph: the one after the tab bar.
const SCROLLER = `document.querySelector('[data-tour="tab-bar"]').nextElementSibling`;

/**
 * Main merges a docs branch of 40 commits at the top, so main's own line runs on below the first page; a bare
 * remote holds only the first commits of main. Answers the folder, the remote and a hash by subject.
 */
function pagedRepo(home) {
  const { dir, git, hashOf } = importRepo(home, "paged", (commit) => {
    let main = commit("refs/heads/main", [], "initial import");
    for (let i = 0; i < 20; i++) main = commit("refs/heads/main", [main], `main work ${i}`);
    let docs = main;
    for (let i = 1; i <= 40; i++) docs = commit("refs/heads/docs", [docs], `docs: chapter ${i}`);
    commit("refs/heads/main", [main, docs], "Merge branch 'docs'");
  });
  const remote = workFolder(home, "paged-remote.git");
  git(remote, "init", "-q", "--bare", "-b", "main");
  git(dir, "remote", "add", "origin", remote);
  git(dir, "push", "-q", "origin", "main~15:refs/heads/main");
  git(dir, "fetch", "-q", "origin");
  return { dir, remote, git, hashOf };
}

// What the window draws of the graph: every row in the document with its node's look, and every edge drawn,
// with its path and whether it is solid.
const DRAWING = `return {
  rows: [...document.querySelectorAll("[data-row-hash]")].map((row) =>
    row.getAttribute("data-row-hash") + " " + row.querySelector("[data-node]").getAttribute("title")),
  edges: [...document.querySelectorAll("g[data-edge]")].map((g) => {
    const path = g.children[1];
    return g.getAttribute("data-edge") + " " + path.getAttribute("d") + (path.hasAttribute("pathLength") ? " solid" : " dotted");
  }).sort(),
};`;

let display;
before(async () => {
  display = await startDisplay({ screen: "1920x1080" });
});
after(() => display?.stop());

describe("the graph's pages under changes made outside", () => {
  let home;
  let apps = [];
  afterEach(async () => {
    for (const app of apps) await app.close();
    apps = [];
    home?.remove();
  });

  async function openWindow(dir) {
    const app = await Session.start({ display: display.display, home });
    apps.push(app);
    await waitForText(app, "choose a folder");
    await app.post("/window/rect", { x: 0, y: 0, width: 1920, height: 1080 });
    await openByPath(app, dir);
    return app;
  }

  /** Scrolls to the end until `rows` rows are loaded, then back to the top, and waits for the page to settle. */
  async function pageTo(app, rows) {
    await waitFor(`${rows} rows to be loaded`, () =>
      run(app, `const box = ${SCROLLER}; box.scrollTop = box.scrollHeight;
        const canvas = document.querySelector("[data-row-hash]")?.parentElement;
        return canvas ? canvas.getBoundingClientRect().height >= arguments[0] * 60 : false;`, rows), 30000);
    await run(app, `${SCROLLER}.scrollTop = 0; return true;`);
    await settle(app);
  }

  test("a push and a commit made outside while paging leave the window as one opened afresh", async () => {
    home = makeHome();
    const repo = pagedRepo(home);
    const merge = repo.hashOf("Merge branch 'docs'");
    const fork = repo.hashOf("main work 19");
    const app = await openWindow(repo.dir);
    await waitForText(app, "docs: chapter 40");
    await settle(app);
    // Main's line runs from the merge down past the first page, dotted: the merge is not pushed yet.
    const below = `g[data-edge="${merge}->${fork}:below"]`;
    const look = (selector) =>
      run(app, `const g = document.querySelector(arguments[0]);
        return g ? (g.children[1].hasAttribute("pathLength") ? "solid" : "dotted") : null;`, selector);
    assert.equal(await look(below), "dotted");
    await app.screenshot("graph-paging-before-push");

    // Pushed from a terminal: the watcher's refresh answers the same window, now all on the remote.
    repo.git(repo.dir, "push", "-q", "origin", "main");
    await waitFor("the merge to be drawn as pushed", () =>
      run(app, `const node = document.querySelector('[data-row-hash="' + arguments[0] + '"] [data-node]');
        return node !== null && !node.getAttribute("title").includes("not pushed");`, merge), 30000);
    await settle(app);
    assert.equal(await look(below), "solid", "the line below the rows is still dotted after the push");
    await app.screenshot("graph-paging-after-push");

    // A commit made outside on top while the next page is asked for, and the page after it.
    await pageTo(app, 60);
    repo.git(repo.dir, "commit", "-q", "--allow-empty", "-m", "made outside on top");
    await waitForText(app, "made outside on top", 30000);
    await pageTo(app, 62);
    // A branch deleted outside between pages, and a fetch that brings a commit forked from an old one.
    repo.git(repo.dir, "branch", "-q", "-D", "docs");
    await waitFor("the docs chip to go", () => run(app, `return document.querySelector('[data-ref="docs"]') === null;`),
      30000);
    const other = workFolder(home, "paged-other");
    repo.git(other, "clone", "-q", repo.remote, ".");
    repo.git(other, "switch", "-q", "-c", "late", "main~10");
    repo.git(other, "commit", "-q", "--allow-empty", "-m", "fetched from an old fork");
    repo.git(other, "push", "-q", "origin", "late");
    repo.git(repo.dir, "fetch", "-q", "origin");
    await waitFor("the fetched commit to be drawn", () =>
      run(app, `return [...document.querySelectorAll("[data-ref]")].some((chip) =>
        chip.getAttribute("data-ref") === "origin/late");`), 30000);
    await pageTo(app, 63);
    const paged = await run(app, DRAWING);
    await app.screenshot("graph-paging-after-changes");

    const fresh = await openWindow(repo.dir);
    await waitForText(fresh, "made outside on top");
    await pageTo(fresh, 63);
    const opened = await run(fresh, DRAWING);
    await fresh.screenshot("graph-paging-opened-afresh");
    assert.deepEqual(paged.rows, opened.rows);
    assert.deepEqual(paged.edges, opened.edges);
  });
});
