// What the window says matches what happened, in the real window: the console takes a line typed as in a
// terminal, the version badge of a build without an update feed offers no check, the welcome's and the tour's
// emoji are drawn as pictures (not as empty boxes), and a discard that takes every line of an untracked file
// says the file goes and leaves the hunk view for the list, with no error over old lines.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { Session, makeHome, startDisplay, waitFor } from "../support/session.mjs";
import { dialogButton, dialogText } from "../support/dialogs.mjs";
import {
  byButton,
  byLabel,
  click,
  find,
  makeGit,
  makeRepoWithRemote,
  openByPath,
  run,
  settle,
  type,
  waitForText,
  writeFile,
} from "../support/page.mjs";

const WELCOME = "welcome to Quarvel 👋";
const ENTER = "\uE007";

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display?.stop());

/** The console's output as shown. */
const consoleOutput = (app) =>
  run(app, `const log = document.querySelector('[aria-label="git output"]'); return log ? log.innerText : "";`);

/**
 * How many pixels of the text, drawn in the element's own font on a canvas, carry colour: an emoji font draws a
 * coloured picture, a font without the glyph an empty box in one grey (or nothing).
 */
function colouredPixels(app, selector, text) {
  return run(
    app,
    `const element = document.querySelector(arguments[0]);
     if (!element) return null;
     const style = getComputedStyle(element);
     const canvas = document.createElement("canvas");
     canvas.width = 96;
     canvas.height = 96;
     const context = canvas.getContext("2d");
     context.font = "64px " + style.fontFamily;
     context.textBaseline = "top";
     context.fillStyle = "#000";
     context.fillText(arguments[1], 8, 8);
     const { data } = context.getImageData(0, 0, 96, 96);
     let coloured = 0;
     for (let i = 0; i < data.length; i += 4) {
       const [r, g, b, a] = [data[i], data[i + 1], data[i + 2], data[i + 3]];
       if (a > 128 && Math.max(r, g, b) - Math.min(r, g, b) > 40) coloured++;
     }
     return coloured;`,
    selector,
    text,
  );
}

describe("what the window says", () => {
  let home;
  let git;
  let app;
  let work;
  before(async () => {
    home = makeHome({ firstRun: true });
    git = makeGit(home);
    ({ work } = makeRepoWithRemote(home, git, "words", 3));
    app = await Session.start({ display: display.display, home });
    await openByPath(app, work);
  });
  after(async () => {
    await app?.close();
    home?.remove();
  });

  test("draws the welcome's and the closing card's emoji as pictures", async () => {
    await waitForText(app, WELCOME);
    await settle(app);
    await app.screenshot("wording-welcome");
    try {
      for (const emoji of ["👋", "🌱"]) {
        const coloured = await colouredPixels(app, "#welcome-title", emoji);
        assert.ok(coloured > 50, `${emoji} is drawn in colour (${coloured} coloured pixels)`);
      }
    } finally {
      await click(app, byButton("I know git, skip it"));
      await waitFor("the welcome to close", async () => !(await run(app, `return document.body.innerText;`)).includes(WELCOME));
    }
  });

  test("a build without an update feed says so on the version badge and offers no check", async () => {
    const shown = await waitFor("the badge to know there is no feed", () =>
      run(app, `const v = [...document.querySelectorAll("header span[title]")].find((e) => /^v\\d/.test(e.textContent));
        return v ? { title: v.title, button: v.closest("button") !== null } : null;`));
    assert.deepEqual(shown, { title: "updates aren't set up in this build, so there's nothing to check.", button: false });
    assert.equal(await run(app, `return [...document.querySelectorAll("button")].some((b) => /^v\\d/.test(b.textContent));`), false);
    await settle(app);
    await app.screenshot("wording-version-badge");
  });

  test("the console takes a leading git as the prompt's own", async () => {
    writeFile(work, "file-1.txt", "changed\n");
    await type(app, byLabel("git command"), "  git status --short");
    await app.post(`/element/${await find(app, byLabel("git command"))}/value`, { text: ENTER });
    await waitFor("the status to show", async () => {
      const text = await consoleOutput(app);
      return text.includes("$ git status --short") && text.includes("M file-1.txt");
    });
    assert.equal((await consoleOutput(app)).includes("git git"), false);
    await settle(app);
    await app.screenshot("wording-console");
    git(work, "checkout", "--", "file-1.txt");
  });

  test("discarding every line of an untracked file says the file goes, then shows the list without it", async () => {
    writeFile(work, "scratch.txt", "only line\n");
    await click(app, `//nav[@aria-label="commands"]//button[normalize-space(.)="commit"]`);
    await click(app, `//li[.//input[@type="checkbox" and @aria-label="scratch.txt"]]`);
    await find(app, byButton("back to changed files"));
    await waitForText(app, "part 1 of 1");
    await click(app, `//*[@data-hunk="0"]//button[@data-action="discard"]`);
    assert.match(
      await dialogText(app, "discard for good?"),
      /this throws away 1\/1 line in "scratch\.txt", every line it has, so the file itself is deleted\. it can't be brought back\./,
    );
    await settle(app);
    await app.screenshot("wording-discard-new-file-confirm");
    await click(app, dialogButton("discard for good?", "discard"));
    await waitFor("the file to go", () => !existsSync(join(work, "scratch.txt")));
    await waitFor("the list of changed files, without it", () =>
      run(app, `return !document.querySelector('[data-hunk]') &&
        !document.querySelector('input[type="checkbox"][aria-label="scratch.txt"]') &&
        !document.body.innerText.includes("back to changed files");`));
    assert.equal(await run(app, `return document.querySelector('[role="alert"]') ? document.querySelector('[role="alert"]').innerText : null;`), null);
    await settle(app);
    await app.screenshot("wording-discard-new-file-after");
  });
});
