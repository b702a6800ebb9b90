// Hostile texts and hostile frames in the real window. A repository controls many of the texts the page
// shows (commit messages, branch and remote names, file names and contents, stash messages, what git prints
// and the errors that echo what it was given): each must be shown as the literal text, never read as markup,
// in every view that shows it. And a document of another origin, or any frame but the top one, must get
// nothing from the call bridge, and the view never leaves the program's own page.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { Session, makeHome, startDisplay, waitFor } from "../support/session.mjs";
import {
  byButton,
  byLabel,
  click,
  find,
  makeGit,
  openByPath,
  pageText,
  panelText,
  run,
  settle,
  type,
  waitForText,
  workFolder,
  writeFile,
  xpathText,
} from "../support/page.mjs";

// Every payload, if it were ever read as markup, would leave an element behind and set window.hostileRan.
const COMMIT_SUBJECT = `<script>window.hostileRan="commit"</script><img src=x onerror="window.hostileRan='commit'"> & "quotes" 'too'`;
const FILE_NAME = `<img src=x onerror="window.hostileRan='file'"> 'it'.txt`;
const FILE_LINE_OLD = `<script>window.hostileRan="hunk"</script>`;
const FILE_LINE_NEW = `<img src=x onerror="window.hostileRan='hunk'"><b>new</b>`;
// Git refuses spaces and a few other characters in ref names, but takes quotes, "<", ">", "=" and "/".
const BRANCH = `"<b>bold</b>"<svg/onload=window.hostileRan=1>`;
const REMOTE = `<i>up</i>`;
const REMOTE_URL = `/nonexistent/<img src=x onerror="window.hostileRan='remote'">`;
const STASH_MESSAGE = `<img src=x onerror="window.hostileRan='stash'"> wip "quoted" <u>work</u>`;
const CONSOLE_ARG = `<img src=x onerror=window.hostileRan='console'>`;

const sidebarButton = (label) => `//nav[@aria-label="commands"]//button[normalize-space(.)=${JSON.stringify(label)}]`;
const tab = (label) => `//button[@role="tab"][normalize-space(.)=${JSON.stringify(label)}]`;

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display?.stop());

/**
 * Watches the document from the moment it is installed: any element the hostile texts could have made (even
 * one that came and went), and any attribute of an event handler, is recorded in window.hostileSeen.
 */
function watchForMarkup(app) {
  return run(app, `
    if (window.hostileSeen) return true;
    window.hostileSeen = [];
    const tags = new Set(["SCRIPT", "IMG", "B", "I", "U", "IFRAME", "OBJECT", "EMBED"]);
    const look = (node) => {
      if (node.nodeType !== 1) return;
      for (const element of [node, ...node.querySelectorAll("*")]) {
        const handlers = [...element.attributes].filter((a) => a.name.startsWith("on")).map((a) => a.name);
        if (tags.has(element.tagName.toUpperCase()) && !(element.tagName === "SCRIPT" && element.src)) {
          window.hostileSeen.push(element.tagName);
        }
        if (handlers.length) window.hostileSeen.push(element.tagName + "[" + handlers.join(",") + "]");
      }
    };
    new MutationObserver((records) => {
      for (const r of records) {
        if (r.type === "attributes") look(r.target);
        for (const n of r.addedNodes) look(n);
      }
    }).observe(document.documentElement, { subtree: true, childList: true, attributes: true });
    look(document.body);
    return true;`);
}

/** What the page made of the hostile texts so far: no element from them, and nothing of theirs ran. */
async function assertNoMarkup(app, where) {
  const found = await run(app, `return { seen: window.hostileSeen, ran: window.hostileRan ?? null };`);
  assert.deepEqual(found, { seen: [], ran: null }, `markup from a hostile text in ${where}`);
}

/** Waits until the region (an XPath's first match) shows the text, as text. */
function waitForTextIn(app, xpath, text, timeoutMs = 15000) {
  return waitFor(`${xpath} to show ${JSON.stringify(text)}`, () => run(app, `
    const found = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null);
    return !!found.singleNodeValue && found.singleNodeValue.innerText.includes(arguments[1]);`, xpath, text), timeoutMs);
}

/**
 * A repository whose texts are all hostile: the commit subject, a file name and its lines, a branch that
 * conflicts with main on that file, main's upstream on a remote with a markup name and an address that does
 * not exist, a stash with a markup message, and the file changed again in the working tree.
 */
function makeHostileRepo(home, git) {
  const work = join(workFolder(home, "hostile"), "repo");
  git(home.path, "init", "-q", "-b", "main", work);
  writeFile(work, "readme.txt", "plain\n");
  writeFile(work, FILE_NAME, `first\nbase\nlast\n`);
  git(work, "add", ".");
  git(work, "commit", "-q", "-m", "a plain start");
  git(work, "switch", "-q", "-c", BRANCH);
  writeFile(work, FILE_NAME, `first\nthe branch's line\nlast\n`);
  git(work, "commit", "-q", "-am", "the branch changes the file");
  git(work, "switch", "-q", "main");
  writeFile(work, FILE_NAME, `first\n${FILE_LINE_OLD}\nlast\n`);
  git(work, "commit", "-q", "-am", `${COMMIT_SUBJECT}\n\n<p>body</p>`);
  git(work, "remote", "add", REMOTE, REMOTE_URL);
  git(work, "update-ref", `refs/remotes/${REMOTE}/main`, "HEAD~1");
  git(work, "config", "branch.main.remote", REMOTE);
  git(work, "config", "branch.main.merge", "refs/heads/main");
  writeFile(work, "readme.txt", "stashed\n");
  git(work, "stash", "push", "-q", "-m", STASH_MESSAGE);
  writeFile(work, FILE_NAME, `first\n${FILE_LINE_NEW}\nlast\n`);
  return work;
}

describe("texts a repository controls", () => {
  let home;
  let app;
  let git;
  let work;
  before(async () => {
    home = makeHome();
    git = makeGit(home);
    work = makeHostileRepo(home, git);
    app = await Session.start({ display: display.display, home });
    await waitForText(app, "choose a folder");
    await watchForMarkup(app);
    await openByPath(app, work);
  });
  after(async () => {
    await app?.close();
    home?.remove();
  });

  test("the graph shows the commit subject as text", async () => {
    await waitForTextIn(app, `//*[@data-tour="graph"]`, COMMIT_SUBJECT);
    await waitForTextIn(app, `//*[@data-tour="graph"]`, "the branch changes the file");
    await assertNoMarkup(app, "the graph");
    await settle(app);
    await app.screenshot("hostile-graph");
  });

  test("the branches tab shows the branch and the upstream's remote as text", async () => {
    await click(app, tab("branches"));
    await waitForTextIn(app, `//*[@data-tour="branches-tab"]`, BRANCH);
    await waitForTextIn(app, `//*[@data-tour="branches-tab"]`, `tracks ${REMOTE}/main`);
    // The pickers offer the branch by its literal name too.
    const options = await run(app, `return [...document.querySelectorAll('[data-tour="branches-tab"] option')]
      .map((o) => o.textContent);`);
    assert.ok(options.includes(BRANCH), `the pickers offer ${JSON.stringify(options)}`);
    await assertNoMarkup(app, "the branches tab");
  });

  test("the stash tab shows the stash message as text", async () => {
    await click(app, tab("stash"));
    await waitForTextIn(app, `//*[@data-tour="stash-tab"]`, STASH_MESSAGE);
    await assertNoMarkup(app, "the stash tab");
  });

  test("the staging area and the hunk view show the file name and its lines as text", async () => {
    await click(app, sidebarButton("commit"));
    await waitForTextIn(app, `//*[@data-tour="staging"]`, FILE_NAME);
    await find(app, `//input[@type="checkbox" and @aria-label=${xpathText(FILE_NAME)}]`);
    await settle(app);
    await app.screenshot("hostile-staging");

    await click(app, `//*[@data-tour="staging"]//li[.//input[@aria-label=${xpathText(FILE_NAME)}]]`);
    await waitForText(app, FILE_LINE_OLD);
    await waitForText(app, FILE_LINE_NEW);
    assert.ok((await pageText(app)).includes(FILE_NAME), "the hunk view names the file");
    await assertNoMarkup(app, "the hunk view");
    await settle(app);
    await app.screenshot("hostile-hunk");
  });

  test("the console shows what git prints and the errors that echo what it was given, as text", async () => {
    await type(app, byLabel("git command"), "log -1 --format=%s");
    await pressEnter(app, byLabel("git command"));
    await waitForTextIn(app, byLabel("git output"), COMMIT_SUBJECT);

    await type(app, byLabel("git command"), `switch "${CONSOLE_ARG}"`);
    await pressEnter(app, byLabel("git command"));
    await waitForTextIn(app, byLabel("git output"), `invalid reference: ${CONSOLE_ARG}`);
    await assertNoMarkup(app, "the console");
    await settle(app);
    await app.screenshot("hostile-console");
    await click(app, byButton("hide output"));
  });

  test("the explanation panel names the upstream's remote as text when the push fails", async () => {
    await click(app, sidebarButton("push"));
    await waitFor("the panel to show the failed push", async () => {
      const panel = await panelText(app);
      return panel.includes("git push") && panel.includes(`couldn't reach ${REMOTE}/main.`);
    });
    await assertNoMarkup(app, "the explanation panel");
    await settle(app);
    await app.screenshot("hostile-panel");
  });

  test("the merge preview and the conflict dialog show the branch and the file as text", async () => {
    git(work, "checkout", "--", ".");
    await click(app, tab("branches"));
    await waitFor("the working tree to be clean in the page", async () =>
      !(await run(app, `return document.querySelector("header").innerText;`)).includes("uncommitted"));
    await click(app, `//*[@data-tour="merge-picker"]//button[normalize-space(.)="merge"]`);
    await waitForText(app, "merge would conflict");
    await waitForText(app, FILE_NAME);
    await assertNoMarkup(app, "the merge preview");
    await click(app, `//*[normalize-space(.)="merge would conflict"]/ancestor::*[.//button[normalize-space(.)="cancel"]][1]//button[normalize-space(.)="merge"]`);

    await waitForText(app, `git paused while merging ${BRANCH}.`);
    await waitFor("the conflict dialog to list the file", async () => {
      const text = await pageText(app);
      return text.split(`git paused while merging ${BRANCH}.`)[1]?.includes(FILE_NAME);
    });
    await assertNoMarkup(app, "the conflict dialog");
    await settle(app);
    await app.screenshot("hostile-conflict");
  });
});

async function pressEnter(app, xpath) {
  const id = await find(app, xpath);
  await app.post(`/element/${id}/value`, { text: "\uE007" });
}

// ---- Other origins and other frames --------------------------------------------------------------------

describe("documents other than the program's own page", () => {
  let home;
  let app;
  before(async () => {
    home = makeHome();
    app = await Session.start({ display: display.display, home });
    await waitForText(app, "choose a folder");
  });
  after(async () => {
    await app?.close();
    home?.remove();
  });

  const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

  /** Runs the body in the frame the element names, then comes back to the top document. */
  async function inFrame(frameId, body) {
    await app.post("/frame", { id: { [ELEMENT]: frameId } });
    try {
      return await app.executeAsync(body);
    } finally {
      await app.post("/frame/parent");
    }
  }

  // What a call through the bridge from inside a frame gets: no handler at all, or a refusal.
  const CALL_FROM_FRAME = `
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quarvel;
    const where = String(location.href);
    if (!handler) return { where, answered: false, reason: "no bridge" };
    try {
      const text = await handler.postMessage(JSON.stringify({ cmd: "check_git_available", args: {} }));
      return { where, answered: true, text };
    } catch (e) {
      return { where, answered: false, reason: e.message };
    }`;

  const frames = [
    ["an empty frame of the page's own origin", `f.src = "about:blank";`],
    ["a sandboxed frame of no origin", `f.setAttribute("sandbox", "allow-scripts"); f.srcdoc = "<p>sandboxed</p>";`],
    ["a frame of its own document", `f.srcdoc = "<p>inline</p>";`],
    ["a data: frame", `f.src = "data:text/html,<p>data</p>";`],
    ["a frame of another site", `f.src = "https://example.invalid/frame";`],
  ];
  for (const [name, setup] of frames) {
    test(`${name} gets nothing from the bridge`, async () => {
      const frameName = `frame-${frames.findIndex(([n]) => n === name)}`;
      await run(app, `const f = document.createElement("iframe"); f.id = arguments[0]; ${setup}
        document.body.appendChild(f); return true;`, frameName);
      const id = await find(app, `//iframe[@id=${JSON.stringify(frameName)}]`);
      // Its load was decided (let through or refused) by the time the frame's document can run a script.
      const answer = await inFrame(id, CALL_FROM_FRAME);
      assert.equal(answer.answered, false, `${name} (${answer.where}) was answered: ${answer.text}`);
      assert.ok(["no bridge", "Command check_git_available not allowed by ACL"].includes(answer.reason),
        `${name} was refused with ${answer.reason}`);
      assert.ok(!answer.where.startsWith("https:") && !answer.where.startsWith("data:"),
        `the frame loaded ${answer.where}`);
      // The top document is still the program's own page, and its own calls are still answered.
      assert.equal(await app.get("/url"), "quarvel://localhost/index.html");
      const own = await app.invoke("check_git_available");
      assert.equal(own.ok, true, own.error);
      await run(app, `document.getElementById(arguments[0]).remove(); return true;`, frameName);
    });
  }

  test("a frame that navigates itself elsewhere stays off the other origin, and so does the window", async () => {
    await run(app, `const f = document.createElement("iframe"); f.id = "moving"; f.src = "about:blank";
      document.body.appendChild(f); return true;`);
    const id = await find(app, `//iframe[@id="moving"]`);
    await inFrame(id, `location.href = "https://example.invalid/moved"; return true;`);
    await app.executeAsync(`window.open("https://example.invalid/popup"); location.href = "data:text/html,away";
      setTimeout(() => { location.hash = "decided"; }, 0); return true;`);
    await waitFor("the page's own navigation", async () => (await app.get("/url")).endsWith("#decided"));
    const inside = await inFrame(id, `return String(location.href);`);
    assert.ok(!inside.startsWith("https:"), `the frame went to ${inside}`);
    assert.equal(await app.get("/url"), "quarvel://localhost/index.html#decided");
    assert.equal((await app.get("/window/handles")).length, 1);
  });
});
