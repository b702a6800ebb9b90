// The first run in the real window: the welcome dialog on the first repository ever opened (and never again,
// also after a restart), and the guided tour through all its steps with its spotlight on each anchor.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { Session, makeHome, startDisplay, waitFor } from "../support/session.mjs";
import { byButton, click, makeGit, makeRepoWithRemote, openByPath, pageText, run, settle, waitForNoText, waitForText } from "../support/page.mjs";

const WELCOME = "welcome to Quarvel 👋";

// The tour's steps as a person meets them: the anchor each one lights (none for the conflict step) and its title.
const STEPS = [
  ["graph", "your history"],
  ["tab-bar", "getting around"],
  ["command-pull", "pull: get their changes"],
  ["command-push", "push: send yours"],
  ["command-stash", "stash: set changes aside"],
  ["undo-button", "you can always undo"],
  ["commit-button", "committing"],
  ["staging", "staging changes"],
  ["branches-tab", "branches"],
  ["merge-picker", "merge: combine a branch in"],
  ["rebase-picker", "rebase: replay onto a new base"],
  [null, "if something conflicts"],
  ["learning-mode", "learning mode"],
  ["branch-status", "always know where you stand"],
];

// Steps whose screen is saved, by index.
const SHOTS = { 0: "tour-graph", 9: "tour-merge-picker", 11: "tour-conflict" };

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display?.stop());

/** The card's title, the spotlight's and the anchor's rectangles, and whether the window is dimmed whole. */
function tourState(app, anchor) {
  return run(
    app,
    `const id = arguments[0];
     const box = (e) => { if (!e) return null; const r = e.getBoundingClientRect();
       return { top: r.top, left: r.left, width: r.width, height: r.height }; };
     const card = document.querySelector('[data-testid="tour-card"]');
     const element = id === null ? null
       : Array.from(document.querySelectorAll("[data-tour]")).find((e) => e.getAttribute("data-tour") === id);
     return {
       title: card ? (card.querySelector("h2") || {}).textContent : null,
       cards: document.querySelectorAll('[data-testid="tour-card"]').length,
       spotlight: box(document.querySelector('[data-testid="tour-spotlight"]')),
       anchor: box(element || null),
       dimmed: document.querySelector('[data-testid="tour-dim"]') !== null,
     };`,
    anchor,
  );
}

const near = (a, b) => Math.abs(a - b) <= 1;

/** Waits until the step's card stands alone and the spotlight has come to rest around its anchor. */
async function waitForStep(app, anchor, title) {
  return waitFor(`the tour to light ${anchor ?? "nothing"} for "${title}"`, async () => {
    const state = await tourState(app, anchor);
    if (state.title !== title || state.cards !== 1) return null;
    if (anchor === null) return state.spotlight === null && state.dimmed ? state : null;
    const { spotlight: s, anchor: a } = state;
    if (!s || !a || a.width === 0 || a.height === 0) return null;
    const around =
      near(s.top, a.top - 8) && near(s.left, a.left - 8) && near(s.width, a.width + 16) && near(s.height, a.height + 16);
    return around ? state : null;
  });
}

describe("first run", () => {
  test("welcomes on the first repository ever opened, tours every step, and never welcomes again", async () => {
    const home = makeHome({ firstRun: true });
    const git = makeGit(home);
    const { work } = makeRepoWithRemote(home, git, "first");
    let app = await Session.start({ display: display.display, home });
    try {
      await openByPath(app, work);
      await waitForText(app, WELCOME);
      assert.ok(existsSync(join(home.dataDir, "tour_offered_v2")), "the tour marker is written before the welcome shows");
      assert.ok((await pageText(app)).includes("show me around"));
      await settle(app);
      await app.screenshot("welcome");

      await click(app, byButton("show me around"));
      await waitForNoText(app, WELCOME);
      for (const [index, [anchor, title]] of STEPS.entries()) {
        await waitForStep(app, anchor, title);
        const text = await pageText(app);
        assert.ok(text.includes(`step ${index + 1} of 14`), `step ${index + 1} counts itself`);
        if (SHOTS[index]) {
          await settle(app);
          await waitForStep(app, anchor, title);
          await app.screenshot(SHOTS[index]);
        }
        await click(app, byButton(index === STEPS.length - 1 ? "finish" : "next"));
      }
      await waitForText(app, "you're all set");
      await click(app, byButton("let's go"));
      await waitFor("the tour to end", async () => (await tourState(app, null)).cards === 0);
      await waitForNoText(app, "you're all set");

      // Opening another repository in the same run welcomes no more.
      await click(app, byButton("switch repo"));
      await openByPath(app, work);
      await waitForText(app, "commit number 8");
      await settle(app);
      assert.equal((await pageText(app)).includes(WELCOME), false);
    } finally {
      await app.close();
    }

    app = await Session.start({ display: display.display, home });
    try {
      await openByPath(app, work);
      await waitForText(app, "commit number 8");
      await settle(app);
      assert.equal((await pageText(app)).includes(WELCOME), false, "no welcome after a restart");

      // The "?" button takes the tour again at any time.
      await click(app, `//button[@title="take the tour"]`);
      await waitForStep(app, "graph", "your history");
      await run(app, `window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })); return true;`);
      await waitFor("the tour to end", async () => (await tourState(app, null)).cards === 0);
    } finally {
      await app.close();
      home.remove();
    }
  });
});
