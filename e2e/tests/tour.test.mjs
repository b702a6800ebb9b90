// The first run in the real window: the welcome dialog on the first repository ever opened (and never again,
// also after a restart), and the guided tour through all its steps with its spotlight on each anchor. Then the
// tour walked at the default size, at a large one and at the window's smallest, light and dark: every card in
// the window with its buttons in sight, clear of the control it points at, and the keyboard kept in the card.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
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
  waitForNoText,
  waitForText,
  writeFile,
} from "../support/page.mjs";

const WELCOME = "welcome to Quarvel 👋";
const DARK = { GTK_THEME: "Adwaita:dark" };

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
// Anchors that are a whole tab's content: no card fits beside them, so it may stand on them, as little as it can.
const BLOCKS = new Set(["graph", "staging", "branches-tab"]);
const MARGIN = 14;

// WebDriver's names of the keys pressed.
const KEYS = { Tab: "\uE004", Enter: "\uE007", Escape: "\uE00C", Shift: "\uE008" };

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display?.stop());

/** Presses a key (with Shift held, if asked) on whatever has the keyboard. */
function press(app, key, { shift = false } = {}) {
  const tap = [{ type: "keyDown", value: KEYS[key] }, { type: "keyUp", value: KEYS[key] }];
  const actions = shift ? [{ type: "keyDown", value: KEYS.Shift }, ...tap, { type: "keyUp", value: KEYS.Shift }] : tap;
  return app.post("/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}

/** What has the keyboard: its text, and whether it lies in the tour's card. */
function focused(app) {
  return run(
    app,
    `const e = document.activeElement;
     return { text: e ? e.textContent.trim() : null, inCard: !!(e && e.closest('[data-testid="tour-card"]')) };`,
  );
}

/**
 * The card and what it shows: its title, its rectangle, whether its text is cut short, where its buttons are
 * and whether each is what a pointer at its middle would hit; the spotlight, the anchor's own rectangle, and
 * whether the window is dimmed whole.
 */
function tourState(app, anchor) {
  return run(
    app,
    `const id = arguments[0];
     const box = (e) => { if (!e) return null; const r = e.getBoundingClientRect();
       return { top: r.top, left: r.left, width: r.width, height: r.height }; };
     const cards = document.querySelectorAll('[data-testid="tour-card"]');
     const card = cards[0] || null;
     const element = id === null ? null
       : Array.from(document.querySelectorAll("[data-tour]")).find((e) => e.getAttribute("data-tour") === id);
     const button = (label) => {
       const b = card && Array.from(card.querySelectorAll("button")).find((e) => e.textContent.trim() === label);
       if (!b) return null;
       const r = b.getBoundingClientRect();
       const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
       return { ...box(b), hit: !!hit && b.contains(hit) };
     };
     const text = card && card.querySelector('[data-testid="tour-text"]');
     let opacity = 1;
     for (let e = card; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
     return {
       title: card ? (card.querySelector("h2") || {}).textContent : null,
       cards: cards.length,
       card: box(card),
       opacity,
       transform: card ? getComputedStyle(card).transform : null,
       text: text ? { scrollTop: text.scrollTop, cut: text.scrollHeight > text.clientHeight + 1 } : null,
       next: button("next") || button("finish"),
       skip: button("skip tour"),
       spotlight: box(document.querySelector('[data-testid="tour-spotlight"]')),
       anchor: box(element || null),
       dimmed: document.querySelector('[data-testid="tour-dim"]') !== null,
       window: { width: innerWidth, height: innerHeight },
     };`,
    anchor,
  );
}

const near = (a, b) => Math.abs(a - b) <= 1;

/**
 * Waits until the step's card stands alone, fully shown and still, and the spotlight has come to rest around its
 * anchor: around all of it, or around the part of it on screen when it runs on past its scrolling box.
 */
async function waitForStep(app, anchor, title) {
  return waitFor(`the tour to light ${anchor ?? "nothing"} for "${title}"`, async () => {
    const state = await tourState(app, anchor);
    if (state.title !== title || state.cards !== 1 || state.opacity < 1) return null;
    if (state.transform !== "none" && !/^matrix\(1, 0, 0, 1,/.test(state.transform)) return null;
    if (anchor === null) return state.spotlight === null && state.dimmed ? state : null;
    const { spotlight: s, anchor: a } = state;
    if (!s || !a || a.width === 0 || a.height === 0) return null;
    // A block runs on under the window's foot: only the part of it on screen is lit.
    const down = BLOCKS.has(anchor) ? s.height <= a.height + 17 : near(s.height, a.height + 16);
    return near(s.top, a.top - 8) && near(s.left, a.left - 8) && near(s.width, a.width + 16) && down ? state : null;
  });
}

function overlap(a, b) {
  const across = Math.min(a.left + a.width, b.left + b.width) - Math.max(a.left, b.left);
  const down = Math.min(a.top + a.height, b.top + b.height) - Math.max(a.top, b.top);
  return across > 0.5 && down > 0.5 ? across * down : 0;
}

/** The least of the lit area a card of this size covers anywhere inside the window's margins. */
function leastCover(lit, card, width, height) {
  let least = Infinity;
  for (let top = MARGIN; top <= height - MARGIN - card.height; top++) {
    for (let left = MARGIN; left <= width - MARGIN - card.width; left++) {
      least = Math.min(least, overlap({ top, left, width: card.width, height: card.height }, lit));
    }
  }
  return least;
}

/** What a person must find on every card: in the window, its buttons in sight and not cut off, and off its anchor. */
function checkCard(state, anchor, where, { whole }) {
  const { card, window: size } = state;
  assert.ok(card.left >= MARGIN - 0.5 && card.top >= MARGIN - 0.5, `${where}: the card starts inside the window`);
  assert.ok(card.left + card.width <= size.width - MARGIN + 0.5, `${where}: the card ends inside the window`);
  assert.ok(card.top + card.height <= size.height - MARGIN + 0.5, `${where}: the card's foot is inside the window`);
  for (const [name, button] of [["next", state.next], ["skip tour", state.skip]]) {
    if (!button) continue;
    assert.ok(
      button.top >= 0 && button.left >= 0 && button.top + button.height <= size.height && button.left + button.width <= size.width,
      `${where}: "${name}" is inside the window`,
    );
    assert.ok(button.hit, `${where}: "${name}" is in sight, not scrolled away or covered`);
  }
  assert.equal(state.text.scrollTop, 0, `${where}: the card's text was not scrolled`);
  if (whole) assert.equal(state.text.cut, false, `${where}: the card shows all of its text`);
  if (anchor === null) return;
  const s = state.spotlight;
  const lit = { top: s.top + 8, left: s.left + 8, width: s.width - 16, height: s.height - 16 };
  const covered = overlap(card, lit);
  if (BLOCKS.has(anchor)) {
    // Within a pixel's worth along its edges.
    const least = leastCover(lit, card, size.width, size.height);
    assert.ok(covered <= least + card.width + card.height, `${where}: the card covers no more of ${anchor} than it must`);
    assert.equal(overlap(card, { ...lit, width: lit.width / 2 }), 0, `${where}: the card leaves where ${anchor} starts in sight`);
  } else {
    assert.equal(covered, 0, `${where}: the card does not cover ${anchor}`);
  }
}

/** Tab and Shift+Tab from the card go round its own buttons and never reach anything behind the tour. */
async function checkKeyboardStays(app, where) {
  const start = await focused(app);
  assert.ok(start.inCard, `${where}: the card has the keyboard (${start.text})`);
  const seen = [];
  for (let i = 0; i < 4; i++) {
    await press(app, "Tab");
    seen.push(await focused(app));
  }
  await press(app, "Tab", { shift: true });
  seen.push(await focused(app));
  for (const at of seen) assert.ok(at.inCard, `${where}: Tab stays in the card, not on "${at.text}"`);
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

      // The welcome has the keyboard: Enter on its first button starts the tour.
      await waitFor("the welcome to have the keyboard", async () => (await focused(app)).text === "show me around");
      await press(app, "Enter");
      await waitForNoText(app, WELCOME);
      for (const [index, [anchor, title]] of STEPS.entries()) {
        await waitForStep(app, anchor, title);
        const text = await pageText(app);
        assert.ok(text.includes(`step ${index + 1} of 14`), `step ${index + 1} counts itself`);
        await click(app, byButton(index === STEPS.length - 1 ? "finish" : "next"));
      }
      await waitForText(app, "you're all set");
      await click(app, byButton("let's go"));
      await waitFor("the tour to end", async () => (await tourState(app, null)).cards === 0);
      await waitForNoText(app, "you're all set");
      // The welcome's button is gone: the keyboard is on the header's tour button.
      assert.equal((await focused(app)).text, "?");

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

      // The "?" button takes the tour again at any time; Escape ends it.
      await click(app, `//button[@title="take the tour"]`);
      await waitForStep(app, "graph", "your history");
      await press(app, "Escape");
      await waitFor("the tour to end", async () => (await tourState(app, null)).cards === 0);
    } finally {
      await app.close();
      home.remove();
    }
  });
});

for (const [theme, env] of [["light", {}], ["dark", DARK]]) {
  describe(`the tour at every window size (${theme})`, () => {
    let home;
    let app;
    let git;
    let repo;
    before(async () => {
      home = makeHome();
      git = makeGit(home);
      repo = makeRepoWithRemote(home, git, "sizes");
      // The remote moves on from another clone: a pull run behind the tour would bring its commit in.
      const other = join(repo.root, "other");
      git(repo.root, "clone", "-q", repo.remote, other);
      writeFile(other, "theirs.txt", "theirs\n");
      git(other, "add", ".");
      git(other, "commit", "-qm", "pushed from another clone");
      git(other, "push", "-q");
      app = await Session.start({ display: display.display, home, env });
      await openByPath(app, repo.work);
      await waitForText(app, "commit number 8");
    });
    after(async () => {
      await app?.close();
      home?.remove();
    });

    for (const [width, height] of [[1200, 800], [1400, 900], [900, 600]]) {
      test(`every card at ${width} x ${height} shows its buttons, clear of its anchor, the keyboard in the card`, async () => {
        const head = git(repo.work, "rev-parse", "main", "origin/main");
        await app.post("/window/rect", { width, height });
        await waitFor(`the window to be ${width} x ${height}`, async () => {
          const size = await run(app, "return [window.innerWidth, window.innerHeight];");
          return size[0] === width && size[1] === height;
        });
        await settle(app);
        await click(app, `//button[@title="take the tour"]`);
        for (const [index, [anchor, title]] of STEPS.entries()) {
          const where = `step ${index + 1} at ${width} x ${height}`;
          await settle(app);
          const state = await waitForStep(app, anchor, title);
          checkCard(state, anchor, where, { whole: width >= 1200 });
          await app.screenshot(`tour-${width}x${height}-${theme}-${String(index + 1).padStart(2, "0")}-${anchor ?? "conflict"}`);
          await checkKeyboardStays(app, where);
          if (index === 0) {
            // Enter on the first card, with the keyboard on "next": the tour moves on, and nothing behind it runs.
            for (let i = 0; i < 3 && (await focused(app)).text !== "next"; i++) await press(app, "Tab");
            assert.equal((await focused(app)).text, "next");
            await press(app, "Enter");
          } else {
            await click(app, byButton(index === STEPS.length - 1 ? "finish" : "next"));
          }
        }
        await waitForText(app, "you're all set");
        await settle(app);
        const closing = await tourState(app, null);
        checkCard(closing, null, `the closing card at ${width} x ${height}`, { whole: true });
        await checkKeyboardStays(app, `the closing card at ${width} x ${height}`);
        await app.screenshot(`tour-${width}x${height}-${theme}-15-closing`);
        await click(app, byButton("let's go"));
        await waitFor("the tour to end", async () => (await tourState(app, null)).cards === 0);
        assert.equal((await focused(app)).text, "?", "the keyboard goes back to the tour button");

        // No pull ran behind the first card: neither the branch nor the remote's branch moved, and the panel
        // tells of no pull.
        assert.equal(git(repo.work, "rev-parse", "main", "origin/main"), head);
        assert.equal((await panelText(app)).includes("git pull"), false);
        assert.equal((await pageText(app)).includes("pushed from another clone"), false);
      });
    }
  });
}
