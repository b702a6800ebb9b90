// The page's alert and confirm go through the native message boxes. Under --automation the test
// answers them in the user's place through QUARVEL_AUTOMATION_DIALOGS: each box is written to
// shown.jsonl and answered from the file "answer".
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { Session, makeHome, startDisplay, waitFor } from "../support/session.mjs";

describe("alert and confirm", () => {
  let display;
  let home;
  let app;
  let dialogs;
  const shown = () => {
    const file = join(dialogs, "shown.jsonl");
    if (!existsSync(file)) return [];
    return readFileSync(file, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
  };

  before(async () => {
    display = await startDisplay();
    home = makeHome();
    dialogs = join(home.path, "dialogs");
    mkdirSync(dialogs);
    app = await Session.start({ display: display.display, home, env: { QUARVEL_AUTOMATION_DIALOGS: dialogs } });
    await app.waitForSettledPage();
  });
  after(async () => {
    await app?.close();
    home?.remove();
    display?.stop();
  });

  test("alert shows a native message box and does not wait for it", async () => {
    const returned = await app.executeAsync(`return window.alert("the push went through — ünïcode too") === undefined;`);
    assert.equal(returned, true);
    const boxes = await waitFor("the message box", () => shown().length === 1 && shown());
    assert.deepEqual(boxes[0], { kind: "info", question: false, title: "Quarvel", message: "the push went through — ünïcode too" });
  });

  test("confirm asks with Ok and Cancel and yields the answer", async () => {
    writeFileSync(join(dialogs, "answer"), "ok\n");
    const yes = await app.executeAsync(`
      const pending = window.confirm("drop the stash entry?");
      return { promise: pending instanceof Promise, answer: await pending };`);
    assert.deepEqual(yes, { promise: true, answer: true });

    writeFileSync(join(dialogs, "answer"), "cancel\n");
    const no = await app.executeAsync(`return await window.confirm("discard the changes?");`);
    assert.equal(no, false);

    const boxes = shown();
    assert.equal(boxes.length, 3);
    assert.deepEqual(boxes.slice(1), [
      { kind: "info", question: true, title: "Quarvel", message: "drop the stash entry?" },
      { kind: "info", question: true, title: "Quarvel", message: "discard the changes?" },
    ]);
  });
});
