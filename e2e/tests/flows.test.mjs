// The window's action flows against real repositories made here, in the light and the dark theme: single lines of
// a hunk staged and discarded, branches created, switched and merged, a merge and a rebase that conflict and are
// resolved and continued, a revert, a reset in each mode, stashing part of the changes and popping or dropping the
// entry, the raw console and the identity card. Text the repository controls (diff lines, branch names, stash
// messages, console output) carries markup and must show as text. Every dialog and tab is photographed.
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { Session, makeHome, startDisplay, waitFor } from "../support/session.mjs";
import {
  byButton,
  byLabel,
  click,
  find,
  makeGit,
  panelText,
  run,
  settle,
  type,
  waitForNoText,
  waitForText,
  writeFile,
} from "../support/page.mjs";
import {
  NO_MARKUP,
  chooseOption,
  dialog,
  dialogButton,
  dialogText,
  injectedMarkup,
  switchTo,
  tab,
  waitForNoDialog,
} from "../support/dialogs.mjs";

const DARK = { GTK_THEME: "Adwaita:dark" };
const MARKUP = `<marquee>loud</marquee> & <img src=x onerror="window.injected=1"> stays text`;
const MARKUP_BRANCH = "<marquee>wip&amp;";

const sidebarButton = (label) => `//nav[@aria-label="commands"]//button[normalize-space(.)=${JSON.stringify(label)}]`;
// The whole row opens the file (its path's own box reads as hidden to WebDriver, squeezed as it is).
const fileRow = (path) => `//li[.//input[@type="checkbox" and @aria-label=${JSON.stringify(path)}]]`;
const hunkButton = (action) => `//*[@data-hunk="0"]//button[@data-action=${JSON.stringify(action)}]`;
const lineBox = (text) =>
  `//*[@data-hunk]//div[span[normalize-space(.)=${JSON.stringify(text)}]]//input[@type="checkbox"]`;
const branchRow = (name) => `//button[@data-branch=${JSON.stringify(name)}]`;
const rowOf = (hash) => `//*[@data-row-hash=${JSON.stringify(hash)}]`;
const commitAction = (hash, action) => `${rowOf(hash)}//button[@data-commit-action=${JSON.stringify(action)}]`;

let display;
before(async () => {
  display = await startDisplay();
});
after(() => display?.stop());

/** A repository with a bare remote: three commits on main, each changing notes.txt, all pushed. */
function makeRepo(home, git, name) {
  const root = join(home.path, name);
  const remote = join(root, "remote.git");
  const work = join(root, name);
  git(home.path, "init", "-q", "--bare", "-b", "main", remote);
  git(home.path, "init", "-q", "-b", "main", work);
  writeFile(work, "notes.txt", "first\n");
  writeFile(work, "keep.txt", "kept\n");
  git(work, "add", ".");
  git(work, "commit", "-qm", "write the first note");
  writeFile(work, "notes.txt", "first\nsecond\n");
  git(work, "commit", "-qam", "write the second note");
  writeFile(work, "notes.txt", "first\nsecond\nthird\n");
  git(work, "commit", "-qam", "write the third note");
  git(work, "remote", "add", "origin", remote);
  git(work, "push", "-q", "-u", "origin", "main");
  return { root, work, remote, name };
}

const headOf = (git, repo, rev = "HEAD") => git(repo.work, "rev-parse", rev).trim();
const headerText = (app) => run(app, `return document.querySelector("header").innerText;`);

for (const [theme, env] of [["light", {}], ["dark", DARK]]) {
  describe(`action flows (${theme})`, () => {
    let home;
    let git;
    let app;
    const shot = async (name) => {
      await settle(app);
      await app.screenshot(`${name}-${theme}`);
    };
    before(async () => {
      home = makeHome();
      git = makeGit(home);
      app = await Session.start({ display: display.display, home, env });
      await waitForText(app, "choose a folder");
    });
    after(async () => {
      await app?.close();
      home?.remove();
    });

    test("stages two lines far apart in a long hunk, the rows between them out of the document", async () => {
      const repo = makeRepo(home, git, "long-hunk");
      const added = Array.from({ length: 400 }, (_, i) => `long line ${i + 1}`);
      writeFile(repo.work, "notes.txt", `first\nsecond\nthird\n${added.join("\n")}\n`);
      await switchTo(app, repo.work, repo.name);
      await click(app, sidebarButton("commit"));
      await click(app, fileRow("notes.txt"));
      await waitForText(app, "part 1 of 1");
      await click(app, `//*[@data-hunk="0"]//button[@data-action="select"][normalize-space(.)="deselect all"]`);
      await click(app, lineBox("long line 2"));
      const inDocument = (line) => run(app, `return document.querySelector('[data-hunk] input[data-line="${line}"]') !== null;`);
      // Row 0 is the header, then three context lines: "long line 400" is row 403, far below the window.
      assert.equal(await inDocument(403), false);

      await run(app, `let s = document.querySelector("[data-hunk]");
        while (s && s.scrollHeight <= s.clientHeight + 5) s = s.parentElement;
        s.scrollTop = s.scrollHeight;`);
      await click(app, lineBox("long line 400"));
      assert.equal(await inDocument(5), false, "the first checked line has left the document");
      await waitFor("the stage button to count two lines", () =>
        run(app, `const b = document.querySelector('[data-hunk="0"] button[data-action="stage"]');
          return b && b.innerText.trim() === "stage 2/400 lines";`));
      await click(app, hunkButton("stage"));
      await waitFor("the index to hold the two lines", () =>
        git(repo.work, "show", ":notes.txt") === "first\nsecond\nthird\nlong line 2\nlong line 400\n");
      await waitFor("the hunk to offer the lines left", () =>
        run(app, `const b = document.querySelector('[data-hunk="0"] button[data-action="stage"]');
          return b && b.innerText.trim() === "stage 398/398 lines";`));
      await click(app, byButton("back to changed files"));
      await find(app, fileRow("notes.txt"));
    });

    test("stages single lines of a hunk, then discards one after the confirmation", async () => {
      const repo = makeRepo(home, git, "lines");
      writeFile(repo.work, "notes.txt", `first\nsecond\nthird\nalpha\nbeta\n${MARKUP}\n`);
      await switchTo(app, repo.work, repo.name);
      await click(app, sidebarButton("commit"));
      await click(app, fileRow("notes.txt"));
      await find(app, byButton("back to changed files"));
      await waitForText(app, "part 1 of 1");
      // Markup in a diff line is its text, never elements.
      await waitForText(app, MARKUP);
      assert.deepEqual(await injectedMarkup(app), NO_MARKUP);
      await shot("hunk-view");

      await click(app, `//*[@data-hunk="0"]//button[@data-action="select"][normalize-space(.)="deselect all"]`);
      await waitForText(app, "select all");
      await click(app, lineBox("beta"));
      await waitFor("the stage button to count one line", () =>
        run(app, `const b = document.querySelector('[data-hunk="0"] button[data-action="stage"]');
          return b && b.innerText.trim() === "stage 1/3 lines";`));
      await click(app, hunkButton("stage"));
      await waitFor("the index to hold beta alone", () => git(repo.work, "show", ":notes.txt") === "first\nsecond\nthird\nbeta\n");
      assert.equal(readFileSync(join(repo.work, "notes.txt"), "utf8"), `first\nsecond\nthird\nalpha\nbeta\n${MARKUP}\n`);

      // What is left unstaged is alpha and the markup line; discard alpha alone.
      await waitFor("the hunk to offer the two lines left", () =>
        run(app, `const b = document.querySelector('[data-hunk="0"] button[data-action="stage"]');
          return b && b.innerText.trim() === "stage 2/2 lines";`));
      await click(app, `//*[@data-hunk="0"]//button[@data-action="select"][normalize-space(.)="deselect all"]`);
      await click(app, lineBox("alpha"));
      await click(app, hunkButton("discard"));
      const text = await dialogText(app, "discard for good?");
      assert.match(text, /this throws away 1\/2 lines in "notes.txt"\. it can't be brought back\./);
      await shot("hunk-discard-confirm");
      await click(app, dialogButton("discard for good?", "discard"));
      await waitFor("alpha to leave the working file", () =>
        readFileSync(join(repo.work, "notes.txt"), "utf8") === `first\nsecond\nthird\nbeta\n${MARKUP}\n`);
      assert.equal(git(repo.work, "show", ":notes.txt"), "first\nsecond\nthird\nbeta\n");
      await click(app, byButton("back to changed files"));
      await find(app, fileRow("notes.txt"));
    });

    test("applies nothing to lines rewritten outside after they were shown, and shows the file as it is now", async () => {
      const repo = makeRepo(home, git, "outside-edit");
      writeFile(repo.work, "notes.txt", "first\nsecond\nthird\ndelta\n");
      await switchTo(app, repo.work, repo.name);
      await click(app, sidebarButton("commit"));
      await click(app, fileRow("notes.txt"));
      await waitForText(app, "part 1 of 1");
      await find(app, lineBox("delta"));

      // Another program rewrites the line the view shows, then the user discards what is on screen.
      writeFile(repo.work, "notes.txt", "first\nsecond\nthird\nother\n");
      await click(app, hunkButton("discard"));
      assert.match(await dialogText(app, "discard for good?"), /this throws away 1\/1 line in "notes\.txt"/);
      await click(app, dialogButton("discard for good?", "discard"));
      await waitForText(app, "the file changed since these lines were shown, so nothing was applied. look them over again.");
      await find(app, lineBox("other"));
      await waitForNoText(app, "delta");
      assert.equal(readFileSync(join(repo.work, "notes.txt"), "utf8"), "first\nsecond\nthird\nother\n");
      await shot("hunk-changed-outside");

      // The lines now on screen are the ones that go.
      await click(app, hunkButton("discard"));
      await click(app, dialogButton("discard for good?", "discard"));
      await waitFor("the line to leave the working file", () =>
        readFileSync(join(repo.work, "notes.txt"), "utf8") === "first\nsecond\nthird\n");
      await click(app, byButton("back to changed files"));
    });

    test("creates, switches and merges a branch through its preview; branch names stay text", async () => {
      const repo = makeRepo(home, git, "branching");
      git(repo.work, "branch", MARKUP_BRANCH);
      await switchTo(app, repo.work, repo.name);
      await click(app, tab("branches"));
      await find(app, branchRow(MARKUP_BRANCH));
      assert.deepEqual(await injectedMarkup(app), NO_MARKUP);

      await type(app, `//input[@placeholder="new-branch-name"]`, "feature-x");
      await click(app, byButton("create & switch"));
      await waitFor("the branch to be checked out", () => git(repo.work, "branch", "--show-current").trim() === "feature-x");
      await waitFor("the header to show it", async () => (await headerText(app)).includes("feature-x"));
      await shot("branches-tab");

      writeFile(repo.work, "feature.txt", "the feature\n");
      git(repo.work, "add", ".");
      git(repo.work, "commit", "-qm", "build the feature");
      await click(app, branchRow("main"));
      await waitFor("main to be checked out", () => git(repo.work, "branch", "--show-current").trim() === "main");
      await waitFor("the header to show main", async () => /\bmain\b/.test(await headerText(app)));

      await chooseOption(app, "merge into main", "feature-x");
      await click(app, `//*[@data-tour="merge-picker"]//button[normalize-space(.)="merge"]`);
      const preview = await dialogText(app, "merge this branch?");
      assert.match(preview, /feature-x/);
      await shot("merge-preview");
      await click(app, dialogButton("merge this branch?", "merge"));
      await waitForNoDialog(app);
      await waitFor("main to hold the feature", () => git(repo.work, "log", "-1", "--format=%s").trim() === "build the feature");
      assert.equal(headOf(git, repo), headOf(git, repo, "feature-x"));
    });

    test("a conflicting merge opens the conflict dialog; resolved on disk, marked and continued", async () => {
      const repo = makeRepo(home, git, "clashing");
      git(repo.work, "switch", "-qc", "clash");
      writeFile(repo.work, "notes.txt", "first\nsecond\nthird, as the branch says\n");
      git(repo.work, "commit", "-qam", "reword the third note on the branch");
      git(repo.work, "switch", "-q", "main");
      writeFile(repo.work, "notes.txt", "first\nsecond\nthird, as main says\n");
      git(repo.work, "commit", "-qam", "reword the third note on main");
      await switchTo(app, repo.work, repo.name);
      await click(app, tab("branches"));

      await chooseOption(app, "merge into main", "clash");
      await click(app, `//*[@data-tour="merge-picker"]//button[normalize-space(.)="merge"]`);
      const preview = await dialogText(app, "merge would conflict");
      assert.match(preview, /notes\.txt/);
      await shot("merge-conflict-preview");
      await click(app, dialogButton("merge would conflict", "merge"));

      // The list fills on the dialog's first poll.
      await find(app, dialogButton("merge conflict", "mark as resolved"));
      const conflict = await dialogText(app, "merge conflict");
      assert.match(conflict, /git paused while merging clash\./);
      assert.match(conflict, /\nnotes\.txt\n/);
      await shot("conflict-dialog-merge");

      writeFile(repo.work, "notes.txt", "first\nsecond\nthird, as both say\n");
      await click(app, dialogButton("merge conflict", "mark as resolved"));
      await waitForText(app, "every conflict is resolved, ready to continue.");
      await click(app, dialogButton("merge conflict", "continue"));
      await waitForNoDialog(app);
      await waitFor("the merge commit", () => git(repo.work, "log", "-1", "--format=%P").trim().split(" ").length === 2);
      assert.equal(git(repo.work, "status", "--porcelain").trim(), "");
      assert.equal(readFileSync(join(repo.work, "notes.txt"), "utf8"), "first\nsecond\nthird, as both say\n");
      await waitFor("the panel to explain the finished merge", async () =>
        (await panelText(app)).includes("merged clash into main: 1 commit, with the conflicts in notes.txt resolved."));
      assert.ok((await panelText(app)).includes("stopped on conflicts in notes.txt, which you resolved"));
      await shot("merge-continued-explained");
    });

    test("a rebase that conflicts shows its progress and is continued to the end", async () => {
      const repo = makeRepo(home, git, "rebasing");
      git(repo.work, "switch", "-qc", "topic");
      writeFile(repo.work, "notes.txt", "first\nsecond\nthird, on the topic\n");
      git(repo.work, "commit", "-qam", "reword the note on the topic");
      writeFile(repo.work, "topic.txt", "topic\n");
      git(repo.work, "add", ".");
      git(repo.work, "commit", "-qm", "add the topic file");
      git(repo.work, "switch", "-q", "main");
      writeFile(repo.work, "notes.txt", "first\nsecond\nthird, on main\n");
      git(repo.work, "commit", "-qam", "reword the note on main");
      git(repo.work, "switch", "-q", "topic");
      await switchTo(app, repo.work, repo.name);
      await click(app, tab("branches"));

      await chooseOption(app, "rebase topic onto", "main");
      await click(app, `//*[@data-tour="rebase-picker"]//button[normalize-space(.)="rebase"]`);
      const plan = await dialogText(app, "rebase this branch?");
      assert.match(plan, /topic/);
      await shot("rebase-plan");
      await click(app, dialogButton("rebase this branch?", "rebase"));

      await find(app, dialogButton("rebase conflict", "mark as resolved"));
      const conflict = await dialogText(app, "rebase conflict");
      assert.match(conflict, /git paused while replaying your commits onto main\./);
      // In a rebase HEAD's block is main's, and the lower block is the user's own commit.
      assert.match(conflict, /<<<<<<< HEAD\s*const buttonLabel = "Sign up";\s*upstream: their side/i);
      assert.match(conflict, /"Get started";\s*your commit: your side\s*>>>>>>> 3c4d5e6 \(your commit\)/i);
      await waitForText(app, "resolving commit 1 of 2...");
      await shot("conflict-dialog-rebase");

      writeFile(repo.work, "notes.txt", "first\nsecond\nthird, on both\n");
      await click(app, dialogButton("rebase conflict", "mark as resolved"));
      await waitForText(app, "every conflict is resolved, ready to continue.");
      await click(app, dialogButton("rebase conflict", "continue"));
      await waitForNoDialog(app);
      await waitFor("the rebase to end", () => git(repo.work, "status", "--porcelain=v2", "--branch").includes("# branch.head topic"));
      assert.equal(git(repo.work, "log", "--format=%s", "-4").trim().split("\n").join("|"),
        "add the topic file|reword the note on the topic|reword the note on main|write the third note");
      assert.equal(readFileSync(join(repo.work, "notes.txt"), "utf8"), "first\nsecond\nthird, on both\n");
      await waitFor("the panel to explain the finished rebase", async () =>
        (await panelText(app)).includes("replayed 2 commits from topic onto main."));
    });

    test("aborting a paused rebase names the work done during the pause first, and keeps it on request", async () => {
      const repo = makeRepo(home, git, "aborting");
      git(repo.work, "switch", "-qc", "topic");
      writeFile(repo.work, "notes.txt", "first\nsecond\nthird, on the topic\n");
      git(repo.work, "commit", "-qam", "reword the note on the topic");
      git(repo.work, "switch", "-q", "main");
      writeFile(repo.work, "notes.txt", "first\nsecond\nthird, on main\n");
      git(repo.work, "commit", "-qam", "reword the note on main");
      git(repo.work, "switch", "-q", "topic");
      await switchTo(app, repo.work, repo.name);
      await click(app, tab("branches"));
      await chooseOption(app, "rebase topic onto", "main");
      await click(app, `//*[@data-tour="rebase-picker"]//button[normalize-space(.)="rebase"]`);
      await click(app, dialogButton("rebase this branch?", "rebase"));
      await find(app, dialogButton("rebase conflict", "mark as resolved"));

      // Work done while the rebase waits: a new file, staged.
      writeFile(repo.work, "plan.txt", "the plan, written during the pause\n");
      git(repo.work, "add", "plan.txt");
      await click(app, dialogButton("rebase conflict", "abort"));
      await waitForText(app, "aborting throws away what you changed since the rebase paused, in 1 file:");
      assert.match(await dialogText(app, "rebase conflict"), /\nplan\.txt\n/);
      await shot("conflict-dialog-abort-confirm");
      assert.ok(readFileSync(join(repo.work, "plan.txt"), "utf8").includes("the plan"));
      assert.ok(git(repo.work, "status").includes("rebase in progress"));

      await click(app, dialogButton("rebase conflict", "keep my changes"));
      await waitForNoText(app, "aborting throws away what you changed since the rebase paused, in 1 file:");
      assert.ok(git(repo.work, "status").includes("rebase in progress"));

      await click(app, dialogButton("rebase conflict", "abort"));
      await click(app, dialogButton("rebase conflict", "abort anyway"));
      await waitForNoDialog(app);
      await waitFor("the rebase to be aborted", () =>
        git(repo.work, "status", "--porcelain=v2", "--branch").includes("# branch.head topic") &&
        git(repo.work, "log", "-1", "--format=%s").trim() === "reword the note on the topic");
    });

    test("reverts to an earlier commit through its preview", async () => {
      const repo = makeRepo(home, git, "reverting");
      const target = headOf(git, repo, "HEAD~2");
      await switchTo(app, repo.work, repo.name);
      await click(app, tab("graph"));
      await click(app, rowOf(target));
      await click(app, commitAction(target, "revert"));
      const text = await dialogText(app, "revert to this commit?");
      assert.match(text, /write the third note/);
      await shot("revert-dialog");
      await click(app, dialogButton("revert to this commit?", "revert 2 commits"));
      await waitForNoDialog(app);
      await waitFor("the content to match the earlier commit", () =>
        git(repo.work, "diff", target, "HEAD").trim() === "" && headOf(git, repo) !== headOf(git, repo, "origin/main"));
      assert.equal(git(repo.work, "rev-list", "--count", "origin/main..HEAD").trim(), "2");
    });

    test("words the files of a revert and a reset by what they do to the working tree", async () => {
      const root = join(home.path, "linear");
      const work = join(root, "linear");
      git(home.path, "init", "-q", "-b", "main", work);
      for (const n of [1, 2, 3, 4, 5]) {
        writeFile(work, `f${n}.txt`, `f${n}\n`);
        git(work, "add", ".");
        git(work, "commit", "-qm", `add f${n}`);
      }
      writeFile(work, "f1.txt", "f1, changed\n");
      git(work, "commit", "-qam", "change f1");
      const target = git(work, "rev-parse", "HEAD~4").trim();
      await switchTo(app, work, "linear");
      await click(app, tab("graph"));
      const filesTab = (title) => `${dialog(title)}//*[@role="tablist"]//button[starts-with(normalize-space(.), "files")]`;
      const expected = /will be removed \(3\)\s*f3\.txt\s*f4\.txt\s*f5\.txt[\s\S]*will be modified \(1\)\s*f1\.txt/i;

      await click(app, rowOf(target));
      await click(app, commitAction(target, "reset"));
      await click(app, filesTab("reset to this commit?"));
      await waitFor("the reset's files", async () => expected.test(await dialogText(app, "reset to this commit?")));
      assert.doesNotMatch(await dialogText(app, "reset to this commit?"), /will be added/i);
      await shot("reset-files");
      await click(app, dialogButton("reset to this commit?", "cancel"));
      await waitForNoDialog(app);

      await click(app, rowOf(target));
      await click(app, commitAction(target, "revert"));
      await click(app, filesTab("revert to this commit?"));
      await waitFor("the revert's files", async () => expected.test(await dialogText(app, "revert to this commit?")));
      await shot("revert-files");
      await click(app, dialogButton("revert to this commit?", "revert 4 commits"));
      await waitForNoDialog(app);
      // What the preview said: three files go, f1 changes back.
      await waitFor("the revert", () => git(work, "diff", target, "HEAD").trim() === "");
      for (const n of [3, 4, 5]) assert.equal(existsSync(join(work, `f${n}.txt`)), false);
      assert.equal(readFileSync(join(work, "f1.txt"), "utf8"), "f1\n");
    });

    test("resets in each mode through the reset dialog, with its warnings", async () => {
      const repo = makeRepo(home, git, "resetting");
      const tip = headOf(git, repo);
      const target = headOf(git, repo, "HEAD~1");
      await switchTo(app, repo.work, repo.name);
      await click(app, tab("graph"));
      for (const mode of ["soft", "mixed", "hard"]) {
        await click(app, rowOf(target));
        await click(app, commitAction(target, "reset"));
        const warning = await dialogText(app, "these commits are already on your remote");
        assert.match(warning, /some of these commits are already on your remote\. resetting past them will diverge your branch/);
        if (mode === "soft") await shot("reset-warning");
        await click(app, dialogButton("these commits are already on your remote", "continue anyway"));

        const picker = await dialogText(app, "reset to this commit?");
        assert.match(picker, /1 commit away\. pick what happens to their changes\./);
        await click(app, `${dialog("reset to this commit?")}//input[@type="radio" and @value=${JSON.stringify(mode)}]`);
        await waitFor(`the ${mode} mode to be chosen`, () => run(app,
          `return document.querySelector('input[name="reset-mode"][value="${mode}"]').checked;`));
        await shot(`reset-picker-${mode}`);
        await click(app, dialogButton("reset to this commit?", `reset (${mode})`));
        if (mode === "hard") {
          const confirm = await dialogText(app, "this can't be recovered");
          assert.match(confirm, /this will permanently discard 1 commit and their changes\. continue\?/);
          await shot("reset-confirm-hard");
          await click(app, dialogButton("this can't be recovered", "yes, discard and reset"));
        }
        await waitForNoDialog(app);
        await waitFor(`the ${mode} reset`, () => headOf(git, repo) === target);
        const status = git(repo.work, "status", "--porcelain").trimEnd();
        assert.equal(status, { soft: "M  notes.txt", mixed: " M notes.txt", hard: "" }[mode], mode);
        // Back to the tip for the next mode; the window finds it on its next poll (origin/main keeps the tip's row
        // in the graph all along, so the header's status says when the window has seen it).
        await waitFor("the header to see the reset", async () => !(await headerText(app)).includes("up to date"));
        git(repo.work, "reset", "-q", "--hard", tip);
        await waitFor("the header to see the tip again", async () => {
          const header = await headerText(app);
          return header.includes("up to date") && header.includes("clean");
        });
      }
    });

    test("stashes two of three files, shows the entry as text, and pops it", async () => {
      const repo = makeRepo(home, git, "stashing");
      writeFile(repo.work, "notes.txt", "first\nsecond\nthird\nfourth\n");
      writeFile(repo.work, "keep.txt", "kept, changed\n");
      writeFile(repo.work, "extra.txt", "new\n");
      git(repo.work, "add", "extra.txt");
      await switchTo(app, repo.work, repo.name);
      // The dialog ticks the files the window knows when it opens: wait until it knows this repository's.
      await waitFor("the header to count the three changes", async () => (await headerText(app)).includes("3 uncommitted"));
      await click(app, sidebarButton("stash"));
      await dialogText(app, "set changes aside");
      await type(app, `${dialog("set changes aside")}//input[@type="text"]`, MARKUP);
      const stashBox = (path) => `${dialog("set changes aside")}//input[@type="checkbox" and @aria-label=${JSON.stringify(path)}]`;
      await waitFor("the dialog to offer the three files, all chosen", async () =>
        (await dialogText(app, "set changes aside")).includes("stash 3 files"));
      await click(app, stashBox("keep.txt"));
      await waitFor("the count to say two files", async () => (await dialogText(app, "set changes aside")).includes("stash 2 files"));
      assert.deepEqual(await run(app, `return [...document.querySelectorAll('[role="dialog"] input[type="checkbox"]')]
        .map((box) => box.getAttribute("aria-label") + "=" + box.checked).sort();`),
      ["extra.txt=true", "keep.txt=false", "notes.txt=true"]);
      await shot("stash-dialog");
      await click(app, dialogButton("set changes aside", "stash 2 files"));
      await waitForNoDialog(app);
      await waitFor("one stash entry", () => git(repo.work, "stash", "list").trim().split("\n").filter(Boolean).length === 1);
      assert.equal(git(repo.work, "status", "--porcelain").trimEnd(), " M keep.txt");
      assert.deepEqual(git(repo.work, "stash", "show", "--name-only", "stash@{0}").trim().split("\n").sort(), ["extra.txt", "notes.txt"]);
      // The panel tells what the stash took and what stays, never a clean working directory.
      const told = await waitFor("the panel to explain the stash", async () => {
        const text = await panelText(app);
        return text.includes("left the changes to keep.txt in your working directory") ? text : null;
      });
      assert.match(told, /took the changes to (extra\.txt, notes\.txt|notes\.txt, extra\.txt) out of your working directory/);
      assert.equal(told.includes("your working directory is clean now"), false);
      await shot("stash-chosen-explained");

      await click(app, tab("stash"));
      await waitForText(app, MARKUP);
      assert.deepEqual(await injectedMarkup(app), NO_MARKUP);
      await shot("stash-tab");
      await click(app, `//li[.//button[normalize-space(.)="drop"]]//button[normalize-space(.)="pop"]`);
      await waitFor("the stash to be popped", () => git(repo.work, "stash", "list").trim() === "");
      await waitForText(app, "nothing stashed right now");
      assert.equal(readFileSync(join(repo.work, "notes.txt"), "utf8"), "first\nsecond\nthird\nfourth\n");
      assert.equal(readFileSync(join(repo.work, "extra.txt"), "utf8"), "new\n");
    });

    test("stashes every ticked file, a staged, a changed and an untracked one, and leaves the tree clean", async () => {
      const repo = makeRepo(home, git, "stashing-all");
      writeFile(repo.work, "extra.txt", "staged\n");
      git(repo.work, "add", "extra.txt");
      writeFile(repo.work, "notes.txt", "first\nsecond\nthird\nfourth\n");
      writeFile(repo.work, "loose.txt", "untracked\n");
      await switchTo(app, repo.work, repo.name);
      await waitFor("the header to count the three changes", async () => (await headerText(app)).includes("3 uncommitted"));
      await click(app, sidebarButton("stash"));
      await waitFor("the dialog to offer the three files, all chosen", async () =>
        /3\/3 files selected/i.test(await dialogText(app, "set changes aside")));
      await click(app, dialogButton("set changes aside", "stash 3 files"));
      await waitForNoDialog(app);
      await waitFor("one stash entry", () => git(repo.work, "stash", "list").trim().split("\n").filter(Boolean).length === 1);
      assert.equal(git(repo.work, "status", "--porcelain", "--untracked-files=all").trimEnd(), "");
      assert.equal(existsSync(join(repo.work, "loose.txt")), false);
      await waitFor("the panel to count the three files", async () => (await panelText(app)).includes("saved 3 changed files."));

      await click(app, tab("stash"));
      await click(app, `//li[.//button[normalize-space(.)="drop"]]//button[normalize-space(.)="pop"]`);
      await waitFor("the stash to be popped", () => git(repo.work, "stash", "list").trim() === "");
      assert.equal(readFileSync(join(repo.work, "loose.txt"), "utf8"), "untracked\n");
      assert.equal(readFileSync(join(repo.work, "notes.txt"), "utf8"), "first\nsecond\nthird\nfourth\n");
    });

    test("drops a stash entry after its confirmation", async () => {
      const repo = makeRepo(home, git, "dropping");
      writeFile(repo.work, "notes.txt", "thrown away\n");
      git(repo.work, "stash", "push", "-q", "-m", "an entry to drop");
      await switchTo(app, repo.work, repo.name);
      await click(app, tab("stash"));
      await click(app, `//li//button[normalize-space(.)="drop"]`);
      const text = await dialogText(app, "drop this stash?");
      assert.match(text, /an entry to drop/);
      assert.match(text, /the changes it held can't be brought back\./);
      await shot("stash-drop-confirm");
      await click(app, dialogButton("drop this stash?", "drop stash"));
      await waitFor("the stash to be dropped", () => git(repo.work, "stash", "list").trim() === "");
      await waitForText(app, "nothing stashed right now");
    });

    test("runs a command in the console and shows its output as text", async () => {
      const repo = makeRepo(home, git, "console");
      git(repo.work, "commit", "-q", "--allow-empty", "-m", MARKUP);
      await switchTo(app, repo.work, repo.name);
      await type(app, byLabel("git command"), "log -1 --format=%s");
      await app.post(`/element/${await find(app, byLabel("git command"))}/value`, { text: "\uE007" });
      await waitFor("the output to show", () => run(app,
        `const log = document.querySelector('[aria-label="git output"]'); return log && log.innerText;`).then((t) =>
        t && t.includes("$ git log -1 --format=%s") && t.includes(MARKUP)));
      assert.deepEqual(await injectedMarkup(app), NO_MARKUP);
      await shot("console");
    });

    test("saves an identity from the identity card", async () => {
      const repo = makeRepo(home, git, "identity");
      writeFileSync(join(home.path, ".gitconfig"), "");
      try {
        await switchTo(app, repo.work, repo.name);
        await click(app, sidebarButton("commit"));
        await find(app, `//section[@aria-label="git identity"]`);
        await waitForText(app, "git needs to know who you are");
        // A click on the field also takes the pointer off the sidebar, whose hint would cover the card.
        await click(app, `//section[@aria-label="git identity"]//input[@aria-label="name"]`);
        await type(app, `//section[@aria-label="git identity"]//input[@aria-label="name"]`, "Ada Lovelace");
        await type(app, `//section[@aria-label="git identity"]//input[@aria-label="email"]`, "ada@example.invalid");
        await shot("identity-card");
        await click(app, byButton("save & continue"));
        await waitForNoText(app, "git needs to know who you are");
        assert.equal(git(repo.work, "config", "--global", "user.name").trim(), "Ada Lovelace");
        assert.equal(git(repo.work, "config", "--global", "user.email").trim(), "ada@example.invalid");
      } finally {
        writeFileSync(join(home.path, ".gitconfig"), "[user]\n\tname = E2E\n\temail = e2e@example.invalid\n");
      }
    });
  });
}
