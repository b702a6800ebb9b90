// What the frame holds for the repository it shows, in the real window: entering a repository shows none of the
// one left while its own views load, and a repository that can't be read says why; a merge whose continue git
// refuses for a reason other than conflicts (a failing pre-commit hook) stays paused and shows git's reason.
import assert from "node:assert/strict";
import { chmodSync, unlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { Session, makeHome, startDisplay, waitFor } from "../support/session.mjs";
import { click, find, makeGit, panelText, run, settle, waitForText, writeFile } from "../support/page.mjs";
import { chooseOption, dialogButton, dialogText, switchTo, tab, waitForNoDialog } from "../support/dialogs.mjs";

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display?.stop());

/** A repository of three commits whose subjects carry its name, so its rows can be told from another's. */
function makeRepo(home, git, name) {
  const work = join(home.path, name);
  git(home.path, "init", "-q", "-b", "main", work);
  for (const n of [1, 2, 3]) {
    writeFile(work, "notes.txt", `${name} note ${n}\n`);
    git(work, "add", ".");
    git(work, "commit", "-qm", `${name} commit ${n}`);
  }
  return { work, name };
}

/**
 * Starts recording, in the page, every moment the header names `name` while the page shows `foreign` anywhere:
 * a MutationObserver sees each drawn state, however short.
 */
function watchForForeign(app, name, foreign) {
  return run(
    app,
    `window.__foreignSeen = [];
    const check = () => {
      const header = document.querySelector("header");
      if (header && header.innerText.includes(arguments[0]) && document.body.innerText.includes(arguments[1])) {
        window.__foreignSeen.push(document.body.innerText.slice(0, 400));
      }
    };
    window.__foreignWatch = new MutationObserver(check);
    window.__foreignWatch.observe(document.body, { subtree: true, childList: true, characterData: true });
    return true;`,
    name,
    foreign,
  );
}

describe("entering a repository", () => {
  let home;
  let git;
  let app;
  before(async () => {
    home = makeHome();
    git = makeGit(home);
    app = await Session.start({ display: display.display, home });
    await waitForText(app, "choose a folder");
  });
  after(async () => {
    await app?.close();
    home?.remove();
  });

  test("never shows the repository left under the new one's name", async () => {
    const a = makeRepo(home, git, "alpha");
    const b = makeRepo(home, git, "beta");
    // Much for the status to read in beta, so that its first refresh takes a while.
    for (let i = 0; i < 3000; i++) writeFile(b.work, `untracked/f${i}.txt`, `${i}\n`);
    await switchTo(app, a.work, a.name);
    await waitForText(app, "alpha commit 3");
    await watchForForeign(app, "beta", "alpha commit");
    await switchTo(app, b.work, b.name);
    await waitForText(app, "beta commit 3");
    const seen = await run(app, `window.__foreignWatch.disconnect(); return window.__foreignSeen;`);
    assert.deepEqual(seen, [], "alpha's history showed under beta's name");
    await settle(app);
    await app.screenshot("frame-entered-beta");
  });

  test("a repository whose index can't be read shows its history, and its changes say why", async () => {
    const broken = makeRepo(home, git, "gamma");
    writeFileSync(join(broken.work, ".git", "index"), "this is not an index\n");
    await switchTo(app, broken.work, broken.name);
    // The history needs no index; the working tree's view does, and says what stopped it.
    await waitForText(app, "gamma commit 3");
    await click(app, tab("commit"));
    const alert = await find(app, `//*[@role="alert"][starts-with(normalize-space(.), "couldn't read this repository:")]`);
    assert.ok(alert);
    const text = await run(app, `return document.querySelector('[role="alert"]').innerText;`);
    assert.match(text, /index/i);
    await settle(app);
    await app.screenshot("frame-unreadable-index");
    await click(app, tab("graph"));
  });
});

describe("a merge git refuses to finish", () => {
  let home;
  let git;
  let app;
  before(async () => {
    home = makeHome();
    git = makeGit(home);
    app = await Session.start({ display: display.display, home });
    await waitForText(app, "choose a folder");
  });
  after(async () => {
    await app?.close();
    home?.remove();
  });

  test("stays paused with the hook's reason, and continues once the hook lets it", async () => {
    const repo = makeRepo(home, git, "hooked");
    git(repo.work, "switch", "-qc", "clash");
    writeFile(repo.work, "notes.txt", "as the branch says\n");
    git(repo.work, "commit", "-qam", "reword on the branch");
    git(repo.work, "switch", "-q", "main");
    writeFile(repo.work, "notes.txt", "as main says\n");
    git(repo.work, "commit", "-qam", "reword on main");
    const hook = join(repo.work, ".git", "hooks", "pre-commit");
    writeFile(repo.work, ".git/hooks/pre-commit", "#!/bin/sh\necho 'pre-commit: the notes need a review first' >&2\nexit 1\n");
    chmodSync(hook, 0o755);

    await switchTo(app, repo.work, repo.name);
    await click(app, tab("branches"));
    await chooseOption(app, "merge into main", "clash");
    await click(app, `//*[@data-tour="merge-picker"]//button[normalize-space(.)="merge"]`);
    await click(app, dialogButton("merge would conflict", "merge"));
    await find(app, dialogButton("merge conflict", "mark as resolved"));
    writeFile(repo.work, "notes.txt", "as both say\n");
    await click(app, dialogButton("merge conflict", "mark as resolved"));
    await waitForText(app, "every conflict is resolved, ready to continue.");
    await click(app, dialogButton("merge conflict", "continue"));

    await waitForText(app, "pre-commit: the notes need a review first");
    const shown = await dialogText(app, "merge conflict");
    assert.match(shown, /the merge is still in progress, but git refused to finish it for a reason other than conflicts\./);
    assert.doesNotMatch(shown, /the file\(s\) below have two versions of the same lines/);
    await find(app, dialogButton("merge conflict", "abort"));
    assert.equal(git(repo.work, "rev-parse", "-q", "--verify", "MERGE_HEAD").trim().length, 40);
    await waitFor("the panel to explain the refusal", async () =>
      (await panelText(app)).includes("pre-commit: the notes need a review first"));
    await settle(app);
    await app.screenshot("frame-merge-refused-by-hook");

    unlinkSync(hook);
    await click(app, dialogButton("merge conflict", "continue"));
    await waitForNoDialog(app);
    await waitFor("the merge commit", () => git(repo.work, "log", "-1", "--format=%P").trim().split(" ").length === 2);
    await waitFor("the panel to explain the finished merge", async () =>
      (await panelText(app)).includes("merged clash into main: 1 commit, with the conflicts in notes.txt resolved."));
  });
});
