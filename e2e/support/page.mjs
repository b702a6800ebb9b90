// Driving the page the way a person does: find what is on screen by its visible text or its role, click
// it, type into it, and wait until the page shows what should follow. Every wait polls a condition.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { waitFor } from "./session.mjs";

// The W3C name of the key that carries an element's id in WebDriver answers.
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/** An XPath literal for any text, quotes included. */
export function xpathText(text) {
  if (!text.includes('"')) return `"${text}"`;
  if (!text.includes("'")) return `'${text}'`;
  return `concat(${text.split('"').map((part) => `"${part}"`).join(`, '"', `)})`;
}

export const byButton = (label) => `//button[normalize-space(.)=${xpathText(label)}]`;
export const byText = (text) => `//*[normalize-space(text())=${xpathText(text)}]`;
export const byLabel = (label) => `//*[@aria-label=${xpathText(label)}]`;

/** Runs a script in the page and answers its value. */
export function run(app, script, ...args) {
  return app.post("/execute/sync", { script, args });
}

/** The element at the XPath once it is there and shown, as its WebDriver id. */
export async function find(app, xpath, timeoutMs = 15000) {
  return waitFor(`${xpath} to show`, async () => {
    const found = await app.post("/elements", { using: "xpath", value: xpath });
    for (const element of found) {
      const id = element[ELEMENT];
      if (await app.get(`/element/${id}/displayed`)) return id;
    }
    return null;
  }, timeoutMs);
}

/** Clicks the element once it is there and enabled. */
export async function click(app, xpath) {
  const id = await find(app, xpath);
  await waitFor(`${xpath} to be enabled`, () => app.get(`/element/${id}/enabled`));
  // A control still sliding into place cannot be clicked yet.
  await waitFor(`${xpath} to take a click`, async () => {
    await app.post(`/element/${id}/click`);
    return true;
  });
}

/** Replaces the text of a field once it can take input (a field still unfolding cannot yet). */
export async function type(app, xpath, text) {
  const id = await find(app, xpath);
  await waitFor(`${xpath} to take input`, async () => {
    await app.post(`/element/${id}/clear`);
    return true;
  });
  await app.post(`/element/${id}/value`, { text });
}

export async function pageText(app) {
  return run(app, "return document.getElementById('root').innerText;");
}

/** Waits until the page shows the text somewhere, as text (not as markup). */
export function waitForText(app, text, timeoutMs = 15000) {
  return waitFor(`the page to show ${JSON.stringify(text)}`, async () => (await pageText(app)).includes(text), timeoutMs);
}

export function waitForNoText(app, text, timeoutMs = 15000) {
  return waitFor(`the page to stop showing ${JSON.stringify(text)}`, async () => !(await pageText(app)).includes(text), timeoutMs);
}

/** Opens a repository by typing its path on the start screen. */
export async function openByPath(app, path) {
  const field = await app.post("/elements", { using: "xpath", value: byLabel("repository path") });
  if (field.length === 0) await click(app, byButton("or paste a path instead"));
  await type(app, byLabel("repository path"), path);
  await click(app, byButton("open"));
}

/** The explanation panel's text. */
export function panelText(app) {
  return run(app, `const panel = document.querySelector('[aria-label="what happened"]');
    return panel ? panel.innerText : "";`);
}

// ---- Repositories made by the tests -------------------------------------------------------------------

/** Runs git as the tests' own user (HOME of the program's home, fixed dates) and answers its output. */
export function makeGit(home) {
  let tick = 0;
  return (cwd, ...args) => {
    tick += 1;
    const date = `2026-01-01T10:${String(Math.floor(tick / 60) % 60).padStart(2, "0")}:${String(tick % 60).padStart(2, "0")}Z`;
    return execFileSync("git", args, {
      cwd,
      encoding: "utf8",
      env: {
        ...process.env,
        HOME: home.path,
        GIT_CONFIG_NOSYSTEM: "1",
        GIT_AUTHOR_DATE: date,
        GIT_COMMITTER_DATE: date,
      },
    });
  };
}

/** A working folder for one test's repositories, inside the program's home. */
export function workFolder(home, name) {
  const dir = join(home.path, name);
  mkdirSync(dir, { recursive: true });
  return dir;
}

/**
 * A repository made with git fast-import from `build(commit, reset)`, its work tree checked out:
 * commit(ref, parents, subject) adds a commit a minute after the one before and answers its mark;
 * reset(ref, mark) points a ref at a commit. Answers the folder, its git, and a hash by subject.
 */
export function importRepo(home, name, build) {
  const dir = workFolder(home, name);
  const git = makeGit(home);
  git(dir, "init", "-q", "-b", "main");
  const data = (text) => `data ${Buffer.byteLength(text)}\n${text}\n`;
  let mark = 0;
  let stream = "";
  const commit = (ref, parents, subject) => {
    mark += 1;
    const when = 1767261600 + mark * 60;
    stream += `commit ${ref}\nmark :${mark}\n`;
    stream += `author Ada <ada@example.com> ${when} +0000\ncommitter Ada <ada@example.com> ${when} +0000\n`;
    stream += data(subject);
    if (parents.length > 0) stream += `from :${parents[0]}\n`;
    for (const parent of parents.slice(1)) stream += `merge :${parent}\n`;
    stream += `M 100644 inline file.txt\n${data(`${subject}\n`)}\n`;
    return mark;
  };
  const reset = (ref, at) => (stream += `reset ${ref}\nfrom :${at}\n\n`);
  build(commit, reset);
  execFileSync("git", ["fast-import", "--quiet"], { cwd: dir, input: stream, env: { ...process.env, HOME: home.path } });
  git(dir, "reset", "-q", "--hard");
  const hashOf = (subject) => git(dir, "log", "--all", "--format=%H", "--fixed-strings", `--grep=${subject}`).trim();
  return { dir, git, hashOf };
}

/** A file written into a folder; its parent folders are made. */
export function writeFile(dir, name, text) {
  const path = join(dir, name);
  mkdirSync(join(path, ".."), { recursive: true });
  writeFileSync(path, text);
  return path;
}

/**
 * A repository with a bare remote: `commits` commits on main, a branch "feature" with two commits merged back
 * with a merge commit, and a branch "topic" left open, all pushed. Answers the working folder and the remote.
 */
export function makeRepoWithRemote(home, git, name, commits = 8) {
  const root = mkdtempSync(join(home.path, `${name}-`));
  const remote = join(root, "remote.git");
  const work = join(root, name);
  git(root, "init", "--bare", "-b", "main", remote);
  git(root, "init", "-b", "main", work);
  for (let i = 1; i <= commits; i++) {
    writeFile(work, `file-${i}.txt`, `line ${i}\n`);
    git(work, "add", ".");
    git(work, "commit", "-m", `commit number ${i}`);
  }
  git(work, "switch", "-c", "feature");
  writeFile(work, "feature.txt", "one\n");
  git(work, "add", ".");
  git(work, "commit", "-m", "start the feature");
  writeFile(work, "feature.txt", "one\ntwo\n");
  git(work, "commit", "-am", "finish the feature");
  git(work, "switch", "main");
  writeFile(work, "main.txt", "main moves on\n");
  git(work, "add", ".");
  git(work, "commit", "-m", "main moves on");
  git(work, "merge", "--no-ff", "-m", "merge the feature", "feature");
  git(work, "switch", "-c", "topic", "HEAD~1");
  writeFile(work, "topic.txt", "topic\n");
  git(work, "add", ".");
  git(work, "commit", "-m", "an open topic");
  git(work, "switch", "main");
  git(work, "remote", "add", "origin", remote);
  git(work, "push", "-q", "-u", "origin", "main", "feature", "topic");
  return { root, work, remote };
}

/** Waits until what a person sees has stopped changing (see Session.waitForSettledPage). */
export function settle(app, timeoutMs = 15000) {
  return app.waitForSettledPage(timeoutMs);
}
