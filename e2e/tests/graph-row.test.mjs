// A row's second line in the real window: the short hash, the author and the date of commits whose authors have
// long names, names written right to left and names with emoji, in a narrow window and a wide one, light and
// dark, with the page zoomed: the hash and the date stand whole, a name that has no room shows its beginning and
// gives way at its end, nothing on the line is cut above or below, and a focused row keeps all of that.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";

import { Session, makeHome, startDisplay, waitFor } from "../support/session.mjs";
import { makeGit, openByPath, run, settle, waitForText, workFolder } from "../support/page.mjs";

const AUTHORS = [
  "Bartholomew Maximilian Featherstonehaugh-Cholmondeley of Upper Wallop and Nether Wallop the Third",
  "عبد الرحمن بن محمد بن عبد الله الأنصاري الخزرجي المدني نزيل القاهرة",
  "אברהם יהושע העשל מוורשה ומניו יורק",
  "🦊 Fox 👩‍💻 Developer 🇫🇷",
  "Ada",
];

// A subject written right to left, longer than a narrow window's text column.
const RTL_SUBJECT = "تصحيح عرض أسماء المؤلفين المكتوبة من اليمين إلى اليسار في السطر الثاني من كل صف في الرسم البياني للتاريخ";

/** A repository whose commits are written by each of the authors in turn, newest first as listed. */
function authorsRepo(home) {
  const dir = workFolder(home, "authors");
  const git = makeGit(home);
  git(dir, "init", "-q", "-b", "main");
  const data = (text) => `data ${Buffer.byteLength(text)}\n${text}\n`;
  let stream = "";
  const authors = [...AUTHORS].reverse();
  authors.forEach((author, i) => {
    const when = 1767261600 + i * 60;
    stream += `commit refs/heads/main\nmark :${i + 1}\n`;
    stream += `author ${author} <a${i}@example.com> ${when} +0000\ncommitter Ada <ada@example.com> ${when} +0000\n`;
    stream += data(i === 2 ? RTL_SUBJECT : `change ${i} by someone with a name to show`);
    if (i > 0) stream += `from :${i}\n`;
    stream += `M 100644 inline file.txt\n${data(`${i}\n`)}\n`;
  });
  execFileSync("git", ["fast-import", "--quiet"], { cwd: dir, input: stream, env: { ...process.env, HOME: home.path } });
  git(dir, "reset", "-q", "--hard");
  return dir;
}

// For every row: the box of its second line and of its text column, each fact's box and whether its text is cut,
// and where the first character of the author's name stands.
const MEASURE = `return [...document.querySelectorAll("[data-row-hash]")].map((row) => {
  const line = row.children[1].children[1];
  const column = row.children[1].getBoundingClientRect();
  const box = line.getBoundingClientRect();
  const facts = [...line.children[0].children].map((part) => {
    const r = part.getBoundingClientRect();
    return { text: part.textContent, left: r.left, right: r.right, top: r.top, bottom: r.bottom,
      cut: part.scrollWidth > part.clientWidth + 1 };
  });
  const author = line.children[0].children[3];
  const range = document.createRange();
  const name = author.firstChild;
  const first = [...name.textContent][0];
  range.setStart(name, 0);
  range.setEnd(name, first.length);
  const start = range.getBoundingClientRect();
  const shown = author.getBoundingClientRect();
  const subject = row.children[1].children[0].lastElementChild;
  range.setStart(subject.firstChild, 0);
  range.setEnd(subject.firstChild, 1);
  const subjectStart = range.getBoundingClientRect();
  const subjectBox = subject.getBoundingClientRect();
  return { author: author.textContent, facts, line: { left: box.left, right: Math.min(box.right, column.right),
    top: box.top, bottom: box.bottom }, firstShown: start.width > 0 && start.left >= shown.left - 0.5 &&
    start.right <= shown.right + 0.5, cut: author.scrollWidth > author.clientWidth + 1,
    subject: subject.textContent, subjectStartShown: subjectStart.left >= subjectBox.left - 0.5 &&
    subjectStart.right <= subjectBox.right + 0.5 };
});`;

function checkRows(rows, where) {
  assert.equal(rows.length, AUTHORS.length, where);
  for (const row of rows) {
    const what = `${where}, ${JSON.stringify(row.author)}`;
    const [badge, hash, dot1, , dot2, date] = row.facts;
    for (const fact of [hash, dot1, dot2, date]) {
      assert.ok(!fact.cut, `${what}: ${JSON.stringify(fact.text)} cut`);
      assert.ok(fact.left >= row.line.left - 0.5 && fact.right <= row.line.right + 0.5,
        `${what}: ${JSON.stringify(fact.text)} beyond the line (${JSON.stringify(fact)} in ${JSON.stringify(row.line)})`);
    }
    for (const fact of row.facts) {
      assert.ok(fact.top >= row.line.top - 0.5 && fact.bottom <= row.line.bottom + 0.5,
        `${what}: ${JSON.stringify(fact.text)} cut above or below (${JSON.stringify(fact)} in ${JSON.stringify(row.line)})`);
    }
    assert.ok(badge.right <= hash.left, `${what}: the badge after the hash`);
    assert.ok(row.subjectStartShown, `${what}: the subject's first character is not shown`);
    assert.ok(row.firstShown, `${what}: the name's first character is not shown${row.cut ? " (the name is cut)" : ""}`);
  }
}

let display;
before(async () => {
  display = await startDisplay({ screen: "1920x1080" });
});
after(() => display?.stop());

for (const [theme, env] of [["light", {}], ["dark", { GTK_THEME: "Adwaita:dark" }]]) {
  describe(`a row's second line (${theme})`, () => {
    let home;
    let app;
    beforeEach(async () => {
      home = makeHome();
      app = await Session.start({ display: display.display, home, env });
    });
    afterEach(async () => {
      await app?.close();
      home?.remove();
    });

    test("keeps the facts whole and shows the start of every name, narrow and wide, zoomed and focused", async () => {
      const dir = authorsRepo(home);
      await waitForText(app, "choose a folder");
      await openByPath(app, dir);
      await waitForText(app, "change 0 by someone with a name to show");
      for (const [width, height] of [
        [900, 600],
        [1920, 1080],
      ]) {
        await app.post("/window/rect", { x: 0, y: 0, width, height });
        await waitFor(`the window to be ${width} wide`, async () =>
          Math.abs((await run(app, "return window.innerWidth;")) - width) <= 2);
        // Zoomed, the wide window is as wide as the frame's narrowest (900 pixels) is not: 1,280 pixels of page.
        for (const zoom of width >= 1920 ? ["1", "1.5"] : ["1"]) {
          await run(app, `document.documentElement.style.zoom = arguments[0]; return true;`, zoom);
          await settle(app);
          await app.screenshot(`graph-row-authors-${theme}-${width}-zoom-${zoom}`);
          checkRows(await run(app, MEASURE), `${width} px, zoom ${zoom}`);
        }
        await run(app, `document.documentElement.style.zoom = ""; return true;`);
      }
      // A row focused by the keyboard draws the same second line.
      await app.post("/window/rect", { x: 0, y: 0, width: 900, height: 600 });
      await run(app, `document.querySelector("[data-row-hash]").focus(); return true;`);
      await run(app, `document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown",
        bubbles: true })); return true;`);
      await waitFor("the second row to take the focus", () =>
        run(app, `const rows = document.querySelectorAll("[data-row-hash]");
          return document.activeElement === rows[1] && rows[1].hasAttribute("data-focus");`));
      await settle(app);
      await app.screenshot(`graph-row-authors-${theme}-focused`);
      checkRows(await run(app, MEASURE), "900 px, focused");
    });
  });
}
