// The graph over histories that the first page does not hold whole, and over wide ones, in a small window and a
// large one: the lines of parents not loaded yet run on down the window, and every row keeps a readable text
// column beside however many lanes, without a sideways scroll bar.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";

import { Session, makeHome, startDisplay, waitFor } from "../support/session.mjs";
import { importRepo, openByPath, run, settle, waitForText } from "../support/page.mjs";

const SIZES = [
  [900, 600],
  [1920, 1080],
];

/** Moves the pointer over the middle of the commit's row, as a person's pointer would. */
async function hoverRow(app, hash) {
  await run(app, `document.querySelector('[data-row-hash="' + arguments[0] + '"]').scrollIntoView({ block: "center" });
    return true;`, hash);
  const [row] = await app.post("/elements", { using: "css selector", value: `[data-row-hash="${hash}"]` });
  assert.ok(row, `the row of ${hash}`);
  await app.post("/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", duration: 0, origin: row, x: 0, y: 0 }] }],
  });
}

// The box that scrolls the graph: the one after the tab bar.
const SCROLLER = `document.querySelector('[data-tour="tab-bar"]').nextElementSibling`;

let display;
before(async () => {
  display = await startDisplay({ screen: "1920x1080" });
});
after(() => display?.stop());

for (const [width, height] of SIZES) {
  describe(`the graph at ${width} x ${height}`, () => {
    let home;
    let app;
    // A window of its own for each history, at the size.
    beforeEach(async () => {
      home = makeHome();
      app = await Session.start({ display: display.display, home });
      await waitForText(app, "choose a folder");
      await app.post("/window/rect", { x: 0, y: 0, width, height });
      await waitFor(`the window to be ${width} x ${height}`, async () => {
        const size = await run(app, "return [window.innerWidth, window.innerHeight];");
        return Math.abs(size[0] - width) <= 2 && Math.abs(size[1] - height) <= 40;
      });
    });
    afterEach(async () => {
      await app?.close();
      home?.remove();
    });

    test("main's line and the lines of merges whose parents are not loaded yet run on to the bottom", async () => {
      // Main merges a long docs branch, then two short topics: the docs commits fill the first page, so main's
      // line and the topics' lines go on below it, down to the commit they all forked from.
      const repo = importRepo(home, "side-history", (commit, reset) => {
        let main = commit("refs/heads/main", [], "initial import");
        for (let i = 0; i < 10; i++) main = commit("refs/heads/main", [main], `main work ${i}`);
        let docs = main;
        for (let i = 1; i <= 40; i++) docs = commit("refs/heads/docs", [docs], `docs: chapter ${i}`);
        let first = main;
        for (let i = 0; i < 2; i++) first = commit("refs/heads/first", [first], `first topic step ${i}`);
        let second = main;
        for (let i = 0; i < 2; i++) second = commit("refs/heads/second", [second], `second topic step ${i}`);
        main = commit("refs/heads/main", [main, docs], "Merge branch 'docs'");
        main = commit("refs/heads/main", [main, first], "Merge branch 'first'");
        main = commit("refs/heads/main", [main, second], "Merge branch 'second'");
        reset("refs/heads/main", main);
      });
      const fork = repo.hashOf("main work 9");
      const lines = [
        [repo.hashOf("Merge branch 'docs'"), fork],
        [repo.hashOf("first topic step 0"), fork],
        [repo.hashOf("second topic step 0"), fork],
      ];
      await openByPath(app, repo.dir);
      await waitForText(app, "docs: chapter 40");
      await settle(app);
      // Each line is drawn from its commit down past the bottom of the graph's box, before its parent is loaded.
      const ends = await run(app, `const box = ${SCROLLER}.getBoundingClientRect();
        return arguments[0].map(([from, to]) => {
          const line = document.querySelector('[data-edge="' + from + '->' + to + ':below"]');
          if (!line) return null;
          const run = document.querySelector('[data-edge="' + from + '->' + to + ':below-run"]') ?? line;
          return run.getBoundingClientRect().bottom - box.bottom;
        });`, lines);
      assert.equal(ends.length, 3);
      for (const [i, end] of ends.entries()) assert.ok(end !== null && end >= 0, `line ${i} ends ${end} px above the bottom`);
      await app.screenshot(`graph-lines-below-${width}x${height}`);

      // A hovered row offers its menu on its second line: the hint stands whole beside the hash, the author and
      // the date, or is left off that line; the facts stay whole.
      const hovered = repo.hashOf("docs: chapter 38");
      await hoverRow(app, hovered);
      const line = await waitFor("the hovered row's hint", () =>
        run(app, `const row = document.querySelector('[data-row-hash="' + arguments[0] + '"]');
          const hint = row?.querySelector("[data-row-hint]");
          if (!hint) return null;
          const box = hint.parentElement.getBoundingClientRect();
          const text = row.children[1].getBoundingClientRect();
          const facts = [...hint.previousElementSibling.children].map((part) => ({ text: part.textContent,
            cut: part.scrollWidth > part.clientWidth + 1, width: part.getBoundingClientRect().width }));
          const h = hint.getBoundingClientRect();
          return { facts, text: hint.textContent, top: h.top - box.top, bottom: box.bottom,
            hintTop: h.top, hintRight: h.right, right: Math.min(box.right, text.right) };`, hovered));
      assert.equal(line.text, "· click for reset / revert");
      for (const fact of line.facts.slice(1)) {
        assert.ok(!fact.cut && fact.width > 0, `${JSON.stringify(fact.text)} cut to ${fact.width} px`);
      }
      const shown = line.top < 1;
      assert.ok(shown ? line.hintRight <= line.right + 0.5 : line.hintTop >= line.bottom,
        `a hint cut at the line's end (${JSON.stringify(line)})`);
      if (width >= 1920) assert.ok(shown, "the hint left off although the row has room");
      await app.screenshot(`graph-row-hint-${width}x${height}`);

      // Paged to the start of history, every line ends at the commit it leads to.
      await waitFor("the whole history to be loaded", () =>
        run(app, `const box = ${SCROLLER}; box.scrollTop = box.scrollHeight;
          return document.body.innerText.includes("beginning of history");`));
      await waitFor("the lines to reach their parent", () =>
        run(app, `return !document.querySelector('[data-edge$=":below"]') &&
          arguments[0].every(([from, to]) => document.querySelector('[data-edge="' + from + '->' + to + '"]'));`, lines));
    });

    test("rows keep a readable text column beside many lanes, in the width the window has", async () => {
      // Sixty topic branches open at once, each forked from its own commit of main: the first pages are wide.
      const repo = importRepo(home, "wide-history", (commit) => {
        const mains = [commit("refs/heads/main", [], "initial import")];
        for (let i = 0; i < 70; i++) mains.push(commit("refs/heads/main", [mains.at(-1)], `main work ${i}`));
        for (let b = 0; b < 60; b++) {
          commit(`refs/heads/topic/${b}`, [mains[70 - b]], `topic ${b}: a change with a subject that wants the room`);
        }
      });
      await openByPath(app, repo.dir);
      await waitForText(app, "topic 59: a change with a subject that wants the room");
      // Paged in until the widest part is loaded: the lanes of every open topic.
      await waitFor("the whole history to be loaded", () =>
        run(app, `const box = ${SCROLLER}; box.scrollTop = box.scrollHeight;
          return document.body.innerText.includes("beginning of history");`));
      await run(app, `${SCROLLER}.scrollTop = 0; return true;`);
      await settle(app);
      const seen = await run(app, `const box = ${SCROLLER};
        const view = box.getBoundingClientRect();
        const rows = [...document.querySelectorAll("[data-row-hash]")].filter((row) => {
          const r = row.getBoundingClientRect();
          return r.top >= view.top && r.bottom <= view.bottom;
        });
        return {
          sideways: box.scrollWidth - box.clientWidth,
          graph: rows[0].parentElement.getBoundingClientRect().width,
          laneBar: !!document.querySelector("[data-lane-scroll]"),
          rows: rows.map((row) => {
            const text = row.children[1].getBoundingClientRect();
            const subject = row.querySelector("span[title^='topic'], span[title^='main']");
            return { right: row.getBoundingClientRect().right, boxRight: view.right, textLeft: text.left - view.left,
              textRight: text.right, width: text.width, subject: subject ? subject.getBoundingClientRect().width : 0,
              cut: subject ? subject.scrollWidth > subject.clientWidth : false };
          }),
        };`);
      await app.screenshot(`graph-wide-${width}x${height}`);
      assert.ok(seen.rows.length > 3, "rows in view");
      assert.ok(seen.sideways <= 0, `the rows scroll sideways by ${seen.sideways} px`);
      assert.ok(seen.laneBar, "the lanes past the lane area have their own scroll");
      for (const row of seen.rows) {
        assert.ok(row.right <= row.boxRight, `a row runs ${row.right - row.boxRight} px past the graph's box`);
        // The text column is readable whatever the lane count, and takes the width the window leaves.
        assert.ok(row.width >= Math.min(392, seen.graph - 150), `a text column of ${row.width} px in ${seen.graph}`);
        assert.ok(row.subject >= 120, `a subject cut to ${row.subject} px`);
        if (width >= 1920) {
          assert.ok(row.width >= seen.graph / 2, `a text column of ${row.width} px in a graph of ${seen.graph} px`);
          assert.ok(!row.cut, "a subject cut although the window has room");
        }
      }
    });
  });
}
