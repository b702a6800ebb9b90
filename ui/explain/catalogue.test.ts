import { describe, expect, it } from "vitest";
import type { GitResult, GitResultData } from "../commands/records";
import {
  ACTION_KINDS,
  actionCount,
  buildExplanation,
  conflictFileList,
  explanationLabels,
  fillExplanationText,
  fillPlaceholders,
  hardResetConfirmText,
  mergePreviewText,
  rebasePlanText,
  rebaseProgressText,
  rebasePushedWarning,
  resetModeText,
  resetPushedWarning,
  resultSentence,
  resultSteps,
  revertConfirmText,
  type ActionKind,
} from "./catalogue";

function ok(data: GitResultData, command = "git something"): GitResult {
  return {
    success: true,
    authError: false,
    networkError: false,
    conflict: false,
    nonFastForward: false,
    rawStderr: null,
    data,
    command,
  };
}

/** Data as an answer could carry it, whatever the engine's usual types. */
function loose(data: Record<string, unknown>): GitResultData {
  return data as GitResultData;
}

function failed(fields: Partial<GitResult>): GitResult {
  return { ...ok({}), success: false, ...fields };
}

// ---- Successes, kind by kind: the data the engine writes for each, and what it reads as ----------------------

interface SuccessCase {
  data: GitResultData;
  meaning: string;
  result: string;
  steps: string[];
  /** The same result with its count at 0 (kinds with a count only). */
  zero?: { result: string; steps: string[] };
}

const successes: Record<ActionKind, SuccessCase> = {
  pull: {
    data: { commits: 3, remote: "origin/main", before: "1a2b3c4", after: "5d6e7f8" },
    meaning: "downloads new commits from the remote and merges them into your branch.",
    result: "pulled 3 commits from origin/main.",
    steps: [
      "reached out to origin/main",
      "found 3 new commits you didn't have yet",
      "merged them into the current branch",
    ],
    zero: {
      result: "origin/main had nothing new. you're already up to date.",
      steps: ["reached out to origin/main", "it has nothing you don't already have"],
    },
  },
  push: {
    data: { commits: 1, remote: "origin/main", before: "1a2b3c4", after: "5d6e7f8", hadUpstream: true },
    meaning: "uploads your commits so the remote matches your branch.",
    result: "pushed 1 commit to origin/main.",
    steps: [
      "checked what origin/main already has",
      "sent it the 1 commit it was missing",
      "origin/main now matches the current branch",
    ],
    zero: {
      result: "nothing to push. origin/main already matches your branch.",
      steps: ["checked origin/main", "it already matches your branch, nothing to send"],
    },
  },
  forcePush: {
    data: { remote: "origin/main", before: "1a2b3c4", after: "5d6e7f8" },
    meaning: "overwrites origin/main so it exactly matches your branch, even if that removes commits that were there.",
    result: "force-pushed. origin/main now matches your branch.",
    steps: [
      "checked origin/main hadn't moved for any other reason since quarvel last looked",
      "overwrote origin/main to match your branch exactly",
    ],
  },
  stash: {
    data: { files: 2, before: "3 changed files", after: "working directory clean" },
    meaning: "sets uncommitted changes aside so your working directory is clean.",
    result: "saved 2 changed files. bring them back with stash pop.",
    steps: [
      "took every tracked change out of your working directory",
      "saved 2 files as a stash entry",
      "your working directory is clean now",
    ],
    zero: {
      result: "nothing to save, no changed files.",
      steps: ["checked your working directory", "nothing tracked was changed, so there was nothing to set aside"],
    },
  },
  applyStash: {
    data: { stashRef: "stash@{0}", target: "wip: login form" },
    meaning: 'brings "wip: login form" back into your working directory, keeping the stash entry.',
    result: 'applied "wip: login form". it\'s still in your stash list too.',
    steps: [
      "took the stashed changes",
      "reapplied them to your working directory",
      "kept the stash entry in case you need it again",
    ],
  },
  popStash: {
    data: { stashRef: "stash@{0}", target: "wip: login form" },
    meaning: 'brings "wip: login form" back into your working directory and removes the stash entry.',
    result: 'popped "wip: login form". it\'s back in your working directory.',
    steps: [
      "took the stashed changes",
      "reapplied them to your working directory",
      "removed the stash entry since it's been restored",
    ],
  },
  dropStash: {
    data: { stashRef: "stash@{1}", target: "old experiment" },
    meaning: 'deletes "old experiment" for good, the changes it held are gone.',
    result: 'dropped "old experiment" for good.',
    steps: ["found the stash entry", "deleted it", "the changes it held can't be brought back"],
  },
  commit: {
    data: { files: 1, branch: "main", before: "1 file staged", after: "9f8e7d6", beforeHead: "1a2b3c4" },
    meaning: "saves your staged changes as a new point in your branch's history.",
    result: "committed 1 file to main.",
    steps: ["packaged the 1 file you staged", "created a new commit on main", "main's tip moved forward to it"],
    zero: {
      result: "committed 0 files to main.",
      steps: ["packaged the 0 files you staged", "created a new commit on main", "main's tip moved forward to it"],
    },
  },
  switchBranch: {
    data: { branch: "feature", before: "main", after: "feature", carriedOverUncommitted: 0 },
    meaning: "points your working directory at a different branch.",
    result: "now on feature.",
    steps: [
      "checked your working directory was safe to switch",
      "moved HEAD to feature",
      "your files now match feature's last commit",
    ],
  },
  createBranch: {
    data: { branch: "topic", from: "main", before: "main", after: "topic" },
    meaning: "creates a new branch starting from main, and switches to it.",
    result: "now on topic.",
    steps: [
      "created a new branch pointer at main",
      "switched your working directory to it",
      "topic points at the same commit as main for now, they'll diverge once you commit",
    ],
  },
  revert: {
    data: { commits: 2, target: "1a2b3c4", before: "5d6e7f8", after: "0a1b2c3" },
    meaning: "undoes commits by adding a new commit that reverses them. nothing is deleted from history.",
    result: "reverted 2 commits back to 1a2b3c4.",
    steps: [
      "found the 2 commits after 1a2b3c4",
      "created new commits that undo exactly their changes",
      "nothing was deleted, 1a2b3c4 and everything after it still exist in history",
    ],
    zero: {
      result: "reverted 0 commits back to 1a2b3c4.",
      steps: [
        "found the 0 commits after 1a2b3c4",
        "created new commits that undo exactly their changes",
        "nothing was deleted, 1a2b3c4 and everything after it still exist in history",
      ],
    },
  },
  reset: {
    data: { commits: 3, branch: "main", target: "1a2b3c4", mode: "soft", before: "5d6e7f8", after: "1a2b3c4" },
    meaning: "moves main back to 1a2b3c4. what happens to the commits' changes depends on the mode you pick.",
    result: "moved main back to 1a2b3c4. your changes from the 3 commits stay staged, ready to commit again.",
    steps: [],
    zero: {
      result: "moved main back to 1a2b3c4. your changes from the 0 commits stay staged, ready to commit again.",
      steps: [],
    },
  },
  undo: {
    data: { before: "5d6e7f8", after: "1a2b3c4" },
    meaning: "reverses your last action so things are back to how they were.",
    result: "undone.",
    steps: ["found exactly what your last action changed", "reversed it", "nothing else was touched"],
  },
  merge: {
    data: { commits: 2, branch: "main", target: "feature", fastForward: false, before: "1a2b3c4", after: "5d6e7f8" },
    meaning: "combines feature's history into main.",
    result: "merged feature into main: 2 commits, no conflicts.",
    steps: [
      "checked how main and feature relate",
      "combined feature's 2 commits into main",
      "main now has a new merge commit joining both histories",
    ],
    zero: {
      result: "feature was already merged into main, nothing to do.",
      steps: [
        "checked how main and feature relate",
        "combined feature's 0 commits into main",
        "main now has a new merge commit joining both histories",
      ],
    },
  },
  rebase: {
    data: { commits: 2, branch: "feature", target: "main", before: "1a2b3c4", after: "5d6e7f8" },
    meaning: "replays feature's commits one at a time on top of main, giving each one a new commit hash.",
    result: "replayed 2 commits from feature onto main.",
    steps: [
      "found the 2 commits unique to feature",
      "replayed each one on top of main, one at a time",
      "feature now points at the last replayed commit",
    ],
    zero: {
      result: "replayed 0 commits from feature onto main.",
      steps: [
        "found the 0 commits unique to feature",
        "replayed each one on top of main, one at a time",
        "feature now points at the last replayed commit",
      ],
    },
  },
};

const countKeys: Partial<Record<ActionKind, "commits" | "files">> = {
  pull: "commits",
  push: "commits",
  stash: "files",
  commit: "files",
  revert: "commits",
  merge: "commits",
  rebase: "commits",
  reset: "commits",
};

describe("explaining a success", () => {
  it("has a case for every kind, in catalogue order", () => {
    expect(Object.keys(successes)).toEqual([...ACTION_KINDS]);
  });

  it.each(ACTION_KINDS)("%s", (kind) => {
    const c = successes[kind];
    const record = buildExplanation(kind, ok(c.data, `git ${kind} --example`));
    expect(record).toMatchObject({
      kind,
      command: `git ${kind} --example`,
      meaning: c.meaning,
      result: c.result,
      steps: c.steps,
      isError: false,
      before: typeof c.data.before === "string" ? c.data.before : null,
      after: typeof c.data.after === "string" ? c.data.after : null,
    });
    const key = countKeys[kind];
    expect(record.count).toBe(key === undefined ? 0 : c.data[key]);
  });

  it.each(ACTION_KINDS)("%s with a count of 0", (kind) => {
    const c = successes[kind];
    const key = countKeys[kind];
    // Kinds without a count key read 0 whatever the data says, so the zero case is their success case.
    const data = key === undefined ? { ...c.data, commits: 5, files: 5 } : { ...c.data, [key]: 0 };
    const expected = c.zero ?? { result: c.result, steps: c.steps };
    const record = buildExplanation(kind, ok(data));
    expect(record.count).toBe(0);
    expect(record.result).toBe(expected.result);
    expect(record.steps).toEqual(expected.steps);
  });

  it.each(ACTION_KINDS)("%s marked as a fast-forward", (kind) => {
    const c = successes[kind];
    const record = buildExplanation(kind, ok({ ...c.data, fastForward: true }));
    if (kind === "merge") {
      expect(record.result).toBe("fast-forwarded main to include feature's 2 commits.");
      expect(record.steps).toEqual([
        "checked how main and feature relate",
        "main had no commits of its own since diverging, so it just moved forward",
        "no new merge commit was needed",
      ]);
    } else {
      // Only merge tells a fast-forward apart.
      expect(record.result).toBe(c.result);
      expect(record.steps).toEqual(c.steps);
    }
  });

  it("tells a fast-forward merge by its own lines also when it brought no commits", () => {
    const record = buildExplanation("merge", ok({ commits: 0, branch: "main", target: "feature", fastForward: true }));
    expect(record.result).toBe("fast-forwarded main to include feature's 0 commits.");
    expect(record.steps[1]).toBe("main had no commits of its own since diverging, so it just moved forward");
  });

  it.each([
    [
      "a merge with its resolved files",
      "merge",
      { resolved: ["{target}.txt", "$&.md"] },
      "merged feature into main: 2 commits, with the conflicts in {target}.txt, $&.md resolved.",
      "stopped on conflicts in {target}.txt, $&.md, which you resolved",
    ],
    [
      "a merge whose list is empty",
      "merge",
      { resolved: [] },
      "merged feature into main: 2 commits, no conflicts.",
      "main now has a new merge commit joining both histories",
    ],
    [
      "a rebase, which has no such lines",
      "rebase",
      { resolved: ["a.txt"] },
      "replayed 2 commits from main onto feature.",
      "main now points at the last replayed commit",
    ],
  ] satisfies [string, ActionKind, GitResultData, string, string][])(
    "explains %s",
    (_name, kind, extra, result, step) => {
      const record = buildExplanation(kind, ok({ commits: 2, branch: "main", target: "feature", ...extra }));
      expect(record.result).toBe(result);
      expect(record.steps).toContain(step);
    },
  );

  it.each([
    ["soft", "moved main back to 1a2b3c4. your changes from the 3 commits stay staged, ready to commit again."],
    ["mixed", "moved main back to 1a2b3c4. your changes from the 3 commits stay, but unstaged."],
    ["hard", "moved main back to 1a2b3c4 and discarded the 3 commits and their changes."],
    ["keep", "done."],
    [undefined, "done."],
  ])("reads a reset in mode %s by its mode", (mode, line) => {
    const record = buildExplanation("reset", ok({ commits: 3, branch: "main", target: "1a2b3c4", mode }));
    expect(record.result).toBe(line);
    expect(record.steps).toEqual([]);
  });

  it.each([
    [{ carriedOverUncommitted: 0, before: "main" }, "now on feature."],
    [{ before: "main" }, "now on feature."],
    [
      { carriedOverUncommitted: 2, before: "main" },
      "now on feature. heads up: 2 uncommitted files weren't specific to main, so they came along with you.",
    ],
    [
      { carriedOverUncommitted: 1, before: "main" },
      "now on feature. heads up: 1 uncommitted file weren't specific to main, so they came along with you.",
    ],
    [
      { carriedOverUncommitted: 3 },
      "now on feature. heads up: 3 uncommitted files weren't specific to the branch you were on, so they came along with you.",
    ],
  ])("tells a switch what came along: %o", (extra, line) => {
    expect(resultSentence("switchBranch", ok({ branch: "feature", ...extra }))).toBe(line);
  });
});

// ---- Failures, kind by kind ---------------------------------------------------------------------------------

const DEFAULT_AUTH = "you're not logged in to reach this remote.";
const NETWORK = "couldn't reach origin. check your network or VPN connection.";
const DEFAULT_CONFLICT = "git paused here. resolve the conflicting files, then continue.";
const DEFAULT_REJECTED = "origin has commits you don't have yet. pull them in first, then push again.";
const DEFAULT_REWOUND = "origin still has commits you reset past. force-push to make origin match your branch.";

interface FailureLines {
  auth: string;
  conflict: string;
  rejected: string;
  rewound: string;
}

const defaults: FailureLines = {
  auth: DEFAULT_AUTH,
  conflict: DEFAULT_CONFLICT,
  rejected: DEFAULT_REJECTED,
  rewound: DEFAULT_REWOUND,
};

const failures: Record<ActionKind, FailureLines> = {
  pull: { ...defaults, auth: "you're not logged in to pull from this remote." },
  push: {
    auth: "you're not logged in to push to this remote.",
    conflict: DEFAULT_CONFLICT,
    rejected: "someone else pushed to origin since you last pulled. pull those commits in, then push again.",
    rewound:
      "origin still has commits you reset past. pulling would just bring them back, so force-push instead to make origin match your branch.",
  },
  forcePush: { ...defaults, auth: "you're not logged in to push to this remote." },
  stash: defaults,
  applyStash: defaults,
  popStash: defaults,
  dropStash: defaults,
  commit: defaults,
  switchBranch: defaults,
  createBranch: defaults,
  revert: {
    ...defaults,
    conflict:
      "git paused the revert here. a.txt, b.txt conflict. resolve them in your editor or terminal, then come back and continue.",
  },
  reset: defaults,
  undo: defaults,
  merge: {
    ...defaults,
    conflict:
      "git paused the merge here. a.txt, b.txt conflict. resolve them in your editor or terminal, then come back and continue.",
  },
  rebase: {
    ...defaults,
    conflict:
      "git paused the rebase here. a.txt, b.txt conflict. resolve them in your editor or terminal, then come back and continue.",
  },
};

describe("explaining a failure", () => {
  const outcomes: [string, (kind: ActionKind) => string, GitResult][] = [
    ["authentication", (k) => failures[k].auth, failed({ authError: true, data: { remote: "origin" } })],
    ["network", () => NETWORK, failed({ networkError: true, data: { remote: "origin" } })],
    [
      "conflict",
      (k) => failures[k].conflict,
      failed({ conflict: true, data: { branch: "main", files: ["a.txt", "b.txt"], target: "feature" } }),
    ],
    [
      "rejected push",
      (k) => failures[k].rejected,
      failed({ nonFastForward: true, data: { remote: "origin", rewound: false } }),
    ],
    [
      "rejected push without rewound",
      (k) => failures[k].rejected,
      failed({ nonFastForward: true, data: { remote: "origin" } }),
    ],
    [
      "rejected push, rewound",
      (k) => failures[k].rewound,
      failed({ nonFastForward: true, data: { remote: "origin", rewound: true } }),
    ],
    [
      "plain failure",
      () => "error: pathspec 'nope' did not match any file(s) known to git",
      failed({ rawStderr: "  error: pathspec 'nope' did not match any file(s) known to git\n" }),
    ],
  ];

  const table = ACTION_KINDS.flatMap((kind) =>
    outcomes.map(([outcome, line, result]) => ({ kind, outcome, line: line(kind), result })),
  );

  it.each(table)("$kind, $outcome", ({ kind, line, result }) => {
    const record = buildExplanation(kind, result);
    expect(record.result).toBe(line);
    expect(record.steps).toEqual([]);
    expect(record.isError).toBe(true);
  });

  it("takes the first outcome that applies: authentication before conflict before rejection", () => {
    const data = { remote: "origin", files: ["a.txt"] };
    expect(resultSentence("merge", failed({ authError: true, conflict: true, data }))).toBe(DEFAULT_AUTH);
    expect(resultSentence("pull", failed({ networkError: true, nonFastForward: true, data }))).toBe(NETWORK);
    expect(resultSentence("merge", failed({ conflict: true, nonFastForward: true, data }))).toBe(
      "git paused the merge here. a.txt conflict. resolve them in your editor or terminal, then come back and continue.",
    );
  });

  it("reads only a rewound that is exactly true", () => {
    const rejected = (rewound: unknown) => failed({ nonFastForward: true, data: loose({ remote: "origin", rewound }) });
    expect(resultSentence("push", rejected("true"))).toBe(failures.push.rejected);
    expect(resultSentence("push", rejected(1))).toBe(failures.push.rejected);
    expect(resultSentence("push", rejected(null))).toBe(failures.push.rejected);
  });

  it("says that a failure happened when git said nothing", () => {
    for (const rawStderr of [null, "", "  \n\t"]) {
      expect(resultSentence("commit", failed({ rawStderr }))).toBe("that command didn't succeed.");
    }
  });

  it("keeps a multi-line error whole, trimmed only at its ends", () => {
    const stderr =
      "error: could not revert 1a2b3c4\nhint: after resolving\n\nquarvel backed this out automatically (git revert --abort). your repo is unchanged.\n";
    expect(resultSentence("revert", failed({ rawStderr: stderr }))).toBe(stderr.trim());
  });

  it("names the defaults when a failure carries no data", () => {
    expect(resultSentence("push", failed({ networkError: true }))).toBe(
      "couldn't reach the remote. check your network or VPN connection.",
    );
    expect(resultSentence("revert", failed({ conflict: true }))).toBe(
      "git paused the revert here. some files conflict. resolve them in your editor or terminal, then come back and continue.",
    );
    const merge = buildExplanation("merge", failed({ rawStderr: "fatal: no" }));
    expect(merge.meaning).toBe("combines the chosen commit's history into the current branch.");
    expect(merge.labels).toEqual({
      remote: "the remote",
      branch: "the current branch",
      from: "its starting point",
      target: "the chosen commit",
    });
  });

  it("places a paused rebase at the position it is given", () => {
    const result = failed({ conflict: true, data: { branch: "feature", files: ["src/app.ts"], target: "main" } });
    expect(buildExplanation("rebase", result, { current: 2, total: 5 }).result).toBe(
      "git paused the rebase on commit 2 of 5. src/app.ts conflict. resolve them in your editor or terminal, then come back and continue.",
    );
    // A reading of no rebase at all is no position.
    expect(resultSentence("rebase", result, { current: 0, total: 0 })).toBe(
      "git paused the rebase here. src/app.ts conflict. resolve them in your editor or terminal, then come back and continue.",
    );
  });
});

// ---- Filling ------------------------------------------------------------------------------------------------

describe("filling texts", () => {
  it.each([
    [0, "0 commits"],
    [1, "1 commit"],
    [2, "2 commits"],
  ])("writes the plural for every count but 1 (%i)", (n, text) => {
    expect(fillExplanationText("{n} commit{s}", n, {})).toBe(text);
  });

  it("writes an empty name as empty, and any other value as text", () => {
    expect(
      fillExplanationText("[{branch}] [{remote}] [{target}]", 0, loose({ branch: "", remote: null, target: 7 })),
    ).toBe("[] [the remote] [7]");
    expect(explanationLabels({ branch: "", target: undefined })).toMatchObject({
      branch: "",
      target: "the chosen commit",
    });
  });

  it("leaves the placeholders it does not fill", () => {
    expect(fillExplanationText("{files} {current} {total} {other}", 1, { target: "x" })).toBe(
      "{files} {current} {total} {other}",
    );
    expect(fillPlaceholders("{n} {branch}", { n: 3 })).toBe("3 {branch}");
  });

  it("never fills a value again or reads replacement patterns in it", () => {
    const data = { branch: "{remote}", target: "$&-$1-$$", remote: "origin" };
    expect(fillExplanationText("merged {target} into {branch} via {remote}", 0, data)).toBe(
      "merged $&-$1-$$ into {remote} via origin",
    );
    const conflict = failed({ conflict: true, data: { files: ["{branch}.txt", "$'.md"], branch: "main" } });
    expect(resultSentence("merge", conflict)).toBe(
      "git paused the merge here. {branch}.txt, $'.md conflict. resolve them in your editor or terminal, then come back and continue.",
    );
    expect(mergePreviewText("conflict", 1, "{target}", "$&", ["{files}"])).toBe(
      "this will merge $& into {target}, but {files} conflict. you'll need to resolve them.",
    );
  });

  it("reads a count that is missing, null or unreadable as 0", () => {
    for (const commits of [undefined, null, "many", Number.NaN, {}]) {
      expect(actionCount("pull", ok(loose({ commits })))).toBe(0);
    }
    expect(actionCount("pull", ok(loose({ commits: "4" })))).toBe(4);
    // A conflict's files are a list, not a count.
    expect(actionCount("commit", failed({ conflict: true, data: { files: ["a"] } }))).toBe(0);
  });

  it("keeps before and after only when they are texts", () => {
    const record = buildExplanation("undo", ok(loose({ before: 12, after: null })));
    expect(record.before).toBeNull();
    expect(record.after).toBeNull();
  });

  it("lists the conflicted files, or some files without a list", () => {
    expect(conflictFileList({ files: ["a.txt", "dir/b c.txt"] })).toBe("a.txt, dir/b c.txt");
    expect(conflictFileList({ files: 3 })).toBe("some files");
    expect(conflictFileList({})).toBe("some files");
  });

  it("gives no steps for a failure and the step list otherwise", () => {
    expect(resultSteps("undo", failed({}))).toEqual([]);
    expect(resultSteps("undo", ok({}))).toHaveLength(3);
  });
});

// ---- Confirmation sentences ---------------------------------------------------------------------------------

describe("confirmation sentences", () => {
  it.each([
    [mergePreviewText("clean", 1, "main", "feature", []), "this will merge feature into main, 1 commit, no conflicts."],
    [
      mergePreviewText("fastForward", 3, "main", "feature", []),
      "this will fast-forward main to include feature's 3 commits.",
    ],
    [
      mergePreviewText("conflict", 2, "main", "feature", ["a.txt"]),
      "this will merge feature into main, but a.txt conflict. you'll need to resolve them.",
    ],
    [
      mergePreviewText("conflict", 2, "main", "feature", ["a.txt", "b.txt"]),
      "this will merge feature into main, but a.txt, b.txt conflict. you'll need to resolve them.",
    ],
    [
      rebasePushedWarning(),
      "some of these commits are already on your remote. rebasing rewrites their history, which can cause real problems for anyone who's already pulled them. continue?",
    ],
    [
      rebasePlanText(1, "feature", "main"),
      "this will replay 1 commit from feature onto main, one at a time, giving them new commit hashes.",
    ],
    [
      rebasePlanText(4, "feature", "main"),
      "this will replay 4 commits from feature onto main, one at a time, giving them new commit hashes.",
    ],
    [rebaseProgressText(2, 5), "resolving commit 2 of 5..."],
    [resetModeText("soft"), "keeps the changes from the commits you're moving past, staged and ready to commit again."],
    [
      resetModeText("mixed"),
      "keeps the changes from the commits you're moving past, but unstaged, like you never committed them.",
    ],
    [
      resetModeText("hard"),
      "throws away the changes from the commits you're moving past. this can't be undone through the app.",
    ],
    [
      resetModeText("keep"),
      "throws away the changes from the commits you're moving past. this can't be undone through the app.",
    ],
    [
      resetPushedWarning(),
      "some of these commits are already on your remote. resetting past them will diverge your branch from the shared history. continue?",
    ],
    [hardResetConfirmText(1, false), "this will permanently discard 1 commit and their changes. continue?"],
    [
      hardResetConfirmText(2, true),
      "this will permanently discard 2 commits and their changes. continue? this also throws away the uncommitted changes you have right now.",
    ],
    [
      revertConfirmText(1, "1a2b3c4"),
      "this adds new commit that undo the 1 commit after 1a2b3c4. none of them are deleted, and this is safe even if they've been pushed. continue?",
    ],
    [
      revertConfirmText(3, "1a2b3c4"),
      "this adds new commits that undo the 3 commits after 1a2b3c4. none of them are deleted, and this is safe even if they've been pushed. continue?",
    ],
  ])("%s", (text, expected) => {
    expect(text).toBe(expected);
  });
});
