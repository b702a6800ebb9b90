import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { installBridge } from "../test/bridge";
import { App } from "./App";
import { LEARNING_MODE_KEY } from "./learningMode";
import { deferred, graphWire, repoInfoWire, repoResponders } from "./testRepo";

async function openByPath(path: string) {
  await screen.findByRole("button", { name: "choose a folder" });
  if (!screen.queryByRole("textbox", { name: "repository path" })) {
    await userEvent.click(screen.getByRole("button", { name: "or paste a path instead" }));
  }
  const field = screen.getByRole("textbox", { name: "repository path" });
  await userEvent.clear(field);
  await userEvent.type(field, path);
  await userEvent.click(screen.getByRole("button", { name: "open" }));
}

describe("App start", () => {
  it("draws nothing until git's availability is known, then the start screen", async () => {
    const answer = deferred<unknown>();
    const bridge = installBridge({ check_git_available: () => answer.promise });
    const { container } = render(<App />);
    expect(container).toBeEmptyDOMElement();
    // The updater's silent check runs beside it, whatever git's answer.
    expect(bridge.calls).toEqual([
      { cmd: "check_git_available", args: {} },
      { cmd: "plugin:updater|check", args: {} },
    ]);

    await act(async () => answer.resolve({ available: true, version: "git version 2.39.5" }));
    expect(await screen.findByRole("button", { name: "choose a folder" })).toBeInTheDocument();
    expect(screen.queryByText("git isn't installed")).not.toBeInTheDocument();
  });

  it.each([
    ["answers that git is missing", { available: false, version: null }],
    ["is rejected", undefined],
  ])("shows the git-missing screen alone when the check %s, and checks again on request", async (_l, first) => {
    const answers: Array<() => unknown> = [
      () => {
        if (first === undefined) throw "internal error: task 3 panicked";
        return first;
      },
    ];
    const second = deferred<unknown>();
    answers.push(() => second.promise);
    const bridge = installBridge({ check_git_available: () => answers.shift()!() });
    const { container } = render(<App />);

    const retry = await screen.findByRole("button", { name: "i installed it, check again" });
    expect(screen.getByText("git isn't installed")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "choose a folder" })).not.toBeInTheDocument();

    await userEvent.click(retry);
    expect(container).toBeEmptyDOMElement();
    expect(bridge.calls.filter((c) => c.cmd === "check_git_available")).toHaveLength(2);

    await act(async () => second.resolve({ available: true, version: null }));
    expect(await screen.findByRole("button", { name: "choose a folder" })).toBeInTheDocument();
  });
});

describe("App local storage", () => {
  it.each([
    ["missing", null, "true"],
    ["true", "true", "true"],
    ["false", "false", "false"],
    ["anything else", "yes", "false"],
  ])("starts learning mode from a stored value that is %s and writes it back", async (_label, stored, written) => {
    installBridge({ check_git_available: { available: true, version: null } });
    if (stored !== null) window.localStorage.setItem(LEARNING_MODE_KEY, stored);
    render(<App />);
    await screen.findByRole("button", { name: "choose a folder" });
    expect(window.localStorage.getItem(LEARNING_MODE_KEY)).toBe(written);
  });

  it("removes the keys of the old first-run offer at start and leaves other keys alone", async () => {
    installBridge({ check_git_available: { available: true, version: null } });
    window.localStorage.setItem("quarvel:tourOffered", "true");
    window.localStorage.setItem("quarvel:tourOffered:v2", "true");
    window.localStorage.setItem("quarvel:other", "kept");
    render(<App />);
    await screen.findByRole("button", { name: "choose a folder" });
    expect(window.localStorage.getItem("quarvel:tourOffered")).toBeNull();
    expect(window.localStorage.getItem("quarvel:tourOffered:v2")).toBeNull();
    expect(window.localStorage.getItem("quarvel:other")).toBe("kept");
  });
});

describe("App opening a repository", () => {
  it("opens a typed path, trimmed, and refreshes it before anything else is asked", async () => {
    const bridge = installBridge(repoResponders());
    render(<App />);
    await openByPath("  /work/notes  ");

    expect(await screen.findByText("notes")).toBeInTheDocument();
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "check_git_identity")).toBe(true));
    // The framework's own services (the updater, the version badge) aside.
    const commands = bridge.calls.filter((c) => !c.cmd.startsWith("plugin:"));
    const asked = commands.map((c) => c.cmd);
    expect(commands[1]).toEqual({ cmd: "open_repo", args: { path: "/work/notes" } });
    // The fingerprint first with the graph, branches and stashes beside it, the status once the fingerprint is
    // read, then the identity.
    expect(asked.slice(2, 7)).toEqual(["repo_fingerprint", "commit_graph", "list_branches", "list_stashes", "status"]);
    expect(commands[3]!.args).toEqual({ repoPath: "/work/notes", limit: 30 });
    expect(asked).toContain("check_git_identity");
    expect(within(screen.getByRole("banner")).getByText("main")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "switch repo" })).toBeInTheDocument();
  });

  it("offers to initialise a folder that is not a repository, sending a blank remote as null", async () => {
    const bridge = installBridge(
      repoResponders({
        open_repo: () => {
          throw "that folder isn't a git repository.";
        },
        init_repo: (args) => repoInfoWire(String(args.path), "master"),
        // A new repository: no commit, and so no branch yet.
        list_branches: [],
        commit_graph: { commits: [], edges: [], lane_count: 0, has_more: false, warning: null },
      }),
    );
    render(<App />);
    await openByPath("/work/fresh");

    expect(await screen.findByText("that folder isn't a git repository yet")).toBeInTheDocument();
    expect(screen.getByText("/work/fresh")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    await userEvent.type(screen.getByRole("textbox", { name: "remote URL" }), "   ");
    await userEvent.click(screen.getByRole("button", { name: "initialize repository" }));

    expect(await within(await screen.findByRole("banner")).findByText("master")).toBeInTheDocument();
    expect(bridge.calls.find((c) => c.cmd === "init_repo")?.args).toEqual({ path: "/work/fresh", remoteUrl: null });
  });

  it.each([
    ["the same words without the full stop", "that folder isn't a git repository"],
    ["any other refusal", "repository path must be absolute"],
    // Nothing could be initialised there: no offer to.
    ["a folder that does not exist", "that folder doesn't exist."],
    // A repository already: a new one inside it would take its place.
    [
      "a bare repository",
      "that folder is a bare repository: it holds a repository's history but no working tree, so there are no files to show. open a clone of it instead.",
    ],
    [
      "a repository's .git folder",
      "that folder is a repository's own .git folder, where git keeps its history. open the folder above it instead: /work/notes",
    ],
    ["a repository git refuses", "git can't open the repository in that folder: bad config line 3 in file .git/config"],
  ])("shows %s in the error box unchanged", async (_label, text) => {
    installBridge(
      repoResponders({
        open_repo: () => {
          throw text;
        },
      }),
    );
    render(<App />);
    await openByPath("relative");
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
    expect(screen.queryByText("that folder isn't a git repository yet")).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "initialize repository" })).not.toBeInTheDocument();
  });

  it("clones into the folder the dialog picks; a blank address or a cancelled dialog does nothing", async () => {
    let picked: string | null = null;
    const bridge = installBridge(
      repoResponders({
        "plugin:dialog|open": () => picked,
        clone_repo: (args) => repoInfoWire(`${String(args.destinationDir)}/remote`),
      }),
    );
    render(<App />);
    await userEvent.click(await screen.findByRole("button", { name: "clone from a URL" }));
    const field = screen.getByRole("textbox", { name: "repository URL" });

    await userEvent.type(field, "   {Enter}");
    expect(bridge.calls.some((c) => c.cmd === "plugin:dialog|open")).toBe(false);

    await userEvent.clear(field);
    await userEvent.type(field, " /srv/remote.git ");
    await userEvent.click(screen.getByRole("button", { name: "clone" }));
    await waitFor(() => expect(bridge.calls.filter((c) => c.cmd === "plugin:dialog|open")).toHaveLength(1));
    expect(bridge.calls.some((c) => c.cmd === "clone_repo")).toBe(false);

    picked = "/home/ada/code";
    await userEvent.click(screen.getByRole("button", { name: "clone" }));
    expect(await screen.findByText("remote")).toBeInTheDocument();
    expect(bridge.calls.find((c) => c.cmd === "clone_repo")?.args).toEqual({
      url: "/srv/remote.git",
      destinationDir: "/home/ada/code",
    });
    expect(bridge.calls.find((c) => c.cmd === "plugin:dialog|open")?.args).toEqual({
      options: { title: "Open a git repository", directory: true, multiple: false },
    });
  });

  it("keeps the start screen's inputs and error when the user comes back with switch repo", async () => {
    installBridge(repoResponders());
    render(<App />);
    await openByPath("/work/notes");
    await userEvent.click(await screen.findByRole("button", { name: "switch repo" }));
    expect(await screen.findByRole("textbox", { name: "repository path" })).toHaveValue("/work/notes");
  });

  it("updates the header's branch when a refresh finds another current branch", async () => {
    let branch = "main";
    installBridge(
      repoResponders({
        list_branches: () => [
          { name: branch, is_current: true, upstream: null, ahead: 0, behind: 0, upstream_gone: false },
        ],
      }),
    );
    render(<App />);
    branch = "feature/x";
    await openByPath("/work/notes");
    expect(await within(await screen.findByRole("banner")).findByText("feature/x")).toBeInTheDocument();
  });

  it("keeps the branch the open gave when no branch is current (a detached HEAD)", async () => {
    installBridge(
      repoResponders({
        list_branches: [{ name: "main", is_current: false, upstream: null, ahead: 0, behind: 0, upstream_gone: false }],
        open_repo: (a) => repoInfoWire(String(a.path), "HEAD"),
      }),
    );
    render(<App />);
    await openByPath("/work/notes");
    expect(await within(await screen.findByRole("banner")).findByText("HEAD")).toBeInTheDocument();
  });
});

describe("App header", () => {
  const entry = (id: string, kind: string, action: object) => ({
    id,
    kind,
    action,
    label: `undo ${kind}`,
    timestamp_ms: Date.now() - 120_000,
  });

  it.each([
    ["no entry", [], null, null],
    ["one entry", [entry("e1", "commit", { kind: "commit", targetHash: "1234567" })], "undo commit", null],
    [
      "two entries",
      [entry("e1", "commit", { kind: "commit", targetHash: "1234567" }), entry("e2", "stash", { kind: "stash" })],
      "undo commit",
      "2",
    ],
  ])("with %s shows the undo button and the history count as they apply", async (_label, history, button, count) => {
    installBridge(repoResponders({ load_undo_history: history }));
    render(<App />);
    await openByPath("/work/notes");
    await screen.findByRole("button", { name: "switch repo" });
    if (button === null) {
      await waitFor(() => expect(screen.queryByRole("button", { name: /^undo/ })).not.toBeInTheDocument());
    } else {
      expect(await screen.findByRole("button", { name: button })).toBeEnabled();
    }
    if (count === null) expect(screen.queryByTitle("show undo history")).not.toBeInTheDocument();
    else expect(await screen.findByTitle("show undo history")).toHaveTextContent(count);
  });

  it("asks before undoing, then undoes the picked entry of the history list", async () => {
    const bridge = installBridge(
      repoResponders({
        load_undo_history: [
          entry("e1", "commit", { kind: "commit", targetHash: "1234567" }),
          entry("e2", "switchBranch", { kind: "switchBranch", targetBranch: "main" }),
        ],
        undo_preflight: [
          {
            status: "ready",
            reason: "",
            recorded: true,
            branch: "main",
            commits: [],
            commit_count: 0,
            already_pushed_count: 0,
            merges: 0,
            stash_ref: "",
            stash_message: "",
            state: "checked",
          },
        ],
        run_undo: {
          success: true,
          auth_error: false,
          network_error: false,
          conflict: false,
          non_fast_forward: false,
          raw_stderr: null,
          data: { before: "topic", after: "main" },
          command: "git switch main",
        },
        save_undo_history: null,
      }),
    );
    render(<App />);
    await openByPath("/work/notes");
    await userEvent.click(await screen.findByTitle("show undo history"));
    const rows = within(screen.getByRole("dialog", { name: "undo history" })).getAllByRole("button", { name: "undo" });
    await userEvent.click(rows[1]!);
    expect(screen.queryByRole("dialog", { name: "undo history" })).not.toBeInTheDocument();
    expect(await screen.findByText("undo this?")).toBeInTheDocument();
    expect(screen.getByText("switches back to main.")).toBeInTheDocument();

    await userEvent.click(screen.getByRole("button", { name: "undo switch" }));
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "run_undo")).toBe(true));
    // Opening the list checks every entry, picking one checks that one, and the undo done, the one left.
    await waitFor(() => expect(bridge.calls.filter((c) => c.cmd === "undo_preflight")).toHaveLength(3));
    const checks = bridge.calls.filter((c) => c.cmd === "undo_preflight");
    expect(checks.map((c) => (c.args.actions as unknown[]).length)).toEqual([2, 1, 1]);
    expect(checks[1]?.args).toEqual({
      repoPath: "/work/notes",
      actions: [{ kind: "switchBranch", targetBranch: "main" }],
    });
    expect(bridge.calls.find((c) => c.cmd === "run_undo")?.args).toEqual({
      repoPath: "/work/notes",
      action: { kind: "switchBranch", targetBranch: "main" },
      expectedState: "checked",
    });
    await waitFor(() => expect(screen.queryByText("undo this?")).not.toBeInTheDocument());
  });

  it("never says an undo runs while it is only checked, nor once its confirmation is cancelled", async () => {
    const check = deferred<unknown>();
    const ready = {
      status: "ready",
      reason: "",
      recorded: true,
      branch: "main",
      commits: [],
      commit_count: 0,
      already_pushed_count: 0,
      merges: 0,
      stash_ref: "",
      stash_message: "",
      state: "checked",
    };
    let checks = 0;
    const bridge = installBridge(
      repoResponders({
        load_undo_history: [
          entry("e1", "commit", { kind: "commit", targetHash: "1234567" }),
          entry("e2", "switchBranch", { kind: "switchBranch", targetBranch: "main" }),
        ],
        // The list's own check answers at once; the pick's waits.
        undo_preflight: () => (++checks === 1 ? [ready, ready] : check.promise),
      }),
    );
    render(<App />);
    await openByPath("/work/notes");
    await userEvent.click(await screen.findByTitle("show undo history"));
    const rows = within(screen.getByRole("dialog", { name: "undo history" })).getAllByRole("button", { name: "undo" });
    await userEvent.click(rows[1]!);
    await waitFor(() => expect(checks).toBe(2));
    const panel = screen.getByRole("complementary", { name: "what happened" });
    expect(panel).not.toHaveTextContent("running");
    // Nothing else starts while the entry is checked.
    expect(screen.getByRole("button", { name: "undo commit" })).toBeDisabled();

    await act(async () => check.resolve([ready]));
    const dialog = await screen.findByRole("dialog", { name: "undo this?" });
    await userEvent.click(within(dialog).getByRole("button", { name: "cancel" }));
    await waitFor(() => expect(screen.queryByText("undo this?")).not.toBeInTheDocument());
    expect(panel).not.toHaveTextContent("running");
    expect(screen.getByRole("button", { name: "undo commit" })).toBeEnabled();
    expect(bridge.calls.some((c) => c.cmd === "run_undo")).toBe(false);
  });

  it("returns to the start screen with switch repo", async () => {
    installBridge(repoResponders());
    render(<App />);
    await openByPath("/work/notes");
    await userEvent.click(await screen.findByRole("button", { name: "switch repo" }));
    expect(await screen.findByRole("button", { name: "choose a folder" })).toBeInTheDocument();
  });
});

describe("App commit road", () => {
  it("stages by checkbox, commits, shows the graph and explains the commit, with its undo recorded", async () => {
    let staged = false;
    let subject = "add the readme";
    const bridge = installBridge(
      repoResponders({
        status: () => [{ path: "notes.txt", staged, status_label: staged ? "staged" : "modified", path_lossy: false }],
        stage_file: () => {
          staged = true;
          return null;
        },
        commit_graph: () => graphWire(subject),
        commit: () => {
          subject = "write <b>notes</b>";
          return {
            success: true,
            auth_error: false,
            network_error: false,
            conflict: false,
            non_fast_forward: false,
            raw_stderr: null,
            data: { beforeHead: "0f1e2d3", after: "a1b2c3d", branch: "main", files: 1 },
            command: 'git commit -m "write <b>notes</b>"',
          };
        },
        save_undo_history: null,
      }),
    );
    const { container } = render(<App />);
    await openByPath("/work/notes");
    await screen.findByText("add the readme");

    const commitHolder = container.querySelector('[data-tour="commit-button"]') as HTMLElement;
    await userEvent.click(within(commitHolder).getByRole("button"));
    await userEvent.click(await screen.findByRole("checkbox", { name: "notes.txt" }));
    await waitFor(() => expect(screen.getByRole("checkbox", { name: "notes.txt" })).toBeChecked());
    expect(bridge.calls.find((c) => c.cmd === "stage_file")?.args).toEqual({
      repoPath: "/work/notes",
      path: "notes.txt",
    });

    await userEvent.type(screen.getByRole("textbox", { name: "commit message" }), "write <b>notes</b>");
    const staging = container.querySelector('[data-tour="staging"]') as HTMLElement;
    await userEvent.click(within(staging).getByRole("button", { name: /^commit/ }));

    // Back on the graph, the new subject as text, the panel showing the command that ran.
    expect(await screen.findByText("write <b>notes</b>")).toBeInTheDocument();
    expect(container.querySelector("b")).toBeNull();
    expect(await screen.findByText('git commit -m "write <b>notes</b>"')).toBeInTheDocument();
    expect(bridge.calls.find((c) => c.cmd === "commit")?.args).toEqual({
      repoPath: "/work/notes",
      message: "write <b>notes</b>",
    });
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "save_undo_history")).toBe(true));
    expect(await screen.findByRole("button", { name: "undo commit" })).toBeInTheDocument();
  });
});

describe("App tabs", () => {
  // The graph scrolls inside the content box; the box of every other tab starts from its top.
  it.each(["commit", "branches", "stash"])(
    "shows the %s tab from its top after the graph was scrolled",
    async (name) => {
      installBridge(repoResponders());
      const { container } = render(<App />);
      await openByPath("/work/notes");
      await screen.findByText("add the readme");
      const graphBox = container.querySelector('[data-tour="graph"]')!.parentElement!;
      graphBox.scrollTop = 480;
      expect(graphBox.scrollTop).toBe(480);

      await userEvent.click(screen.getByRole("tab", { name: name }));
      await waitFor(() => expect(container.querySelector('[data-tour="graph"]')).toBeNull());
      const box = container.querySelector('[data-tour="tab-bar"]')!.nextElementSibling as HTMLElement;
      expect(box.scrollTop).toBe(0);
    },
  );
});

describe("App failures with learning mode off", () => {
  const result = (overrides: Record<string, unknown>) => ({
    success: true,
    auth_error: false,
    network_error: false,
    conflict: false,
    non_fast_forward: false,
    raw_stderr: null,
    data: {},
    command: "git push",
    ...overrides,
  });
  const rejected = result({ success: false, non_fast_forward: true, data: { remote: "origin", rewound: false } });
  const failed = result({ success: false, raw_stderr: "fatal: unable to access the remote" });

  // Whatever way the push failed, the panel shows it and leaves again with the next success.
  it.each([
    ["rejected as non-fast-forward", rejected],
    ["failed with git's text", failed],
  ])("shows a push %s, and nothing once a push succeeds", async (_name, first) => {
    window.localStorage.setItem(LEARNING_MODE_KEY, "false");
    const answers = [first, result({ data: { remote: "origin", branch: "main", commits: 1 } })];
    installBridge(repoResponders({ push: () => answers.shift() }));
    const { container } = render(<App />);
    await openByPath("/work/notes");
    await screen.findByText("add the readme");
    expect(screen.queryByLabelText("what happened")).not.toBeInTheDocument();
    const push = () => within(container.querySelector('[data-tour="command-push"]') as HTMLElement).getByRole("button");

    await userEvent.click(push());
    const panel = await screen.findByLabelText("what happened");
    expect(within(panel).getByRole("region", { name: "error" })).toBeInTheDocument();
    expect(within(panel).getByText("git push")).toBeInTheDocument();

    await userEvent.click(push());
    await waitFor(() => expect(screen.queryByLabelText("what happened")).not.toBeInTheDocument());
    window.localStorage.removeItem(LEARNING_MODE_KEY);
  });
});

describe("App commit tab", () => {
  it("opens a changed file in the hunk view from its row and comes back to the staging area", async () => {
    const bridge = installBridge(
      repoResponders({
        file_hunks: {
          hunks: ["@@ -1 +1 @@\n-old\n+new"],
          whole_file_only: false,
          staged: false,
          whole_file_reason: null,
          new_file: false,
        },
      }),
    );
    const { container } = render(<App />);
    await openByPath("/work/notes");
    await screen.findByText("add the readme");
    const commitHolder = container.querySelector('[data-tour="commit-button"]') as HTMLElement;
    await userEvent.click(within(commitHolder).getByRole("button"));
    await userEvent.click(await screen.findByTitle("notes.txt"));
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "file_hunks")).toBe(true));
    expect(bridge.calls.find((c) => c.cmd === "file_hunks")?.args).toEqual({
      repoPath: "/work/notes",
      path: "notes.txt",
    });
    expect(screen.queryByRole("textbox", { name: "commit message" })).not.toBeInTheDocument();
    await userEvent.click(await screen.findByRole("button", { name: /back/ }));
    expect(await screen.findByRole("textbox", { name: "commit message" })).toBeInTheDocument();
  });
});

describe("App while an action runs", () => {
  it("lets switch repo return at once; the action ends in its own repository and keeps the sidebar disabled till then", async () => {
    const push = deferred<unknown>();
    const bridge = installBridge(repoResponders({ push: () => push.promise, save_undo_history: null }));
    render(<App />);
    await openByPath("/work/first");
    const sidebar = await screen.findByRole("navigation", { name: "commands" });
    await userEvent.click(within(sidebar).getByRole("button", { name: "push" }));
    await waitFor(() => expect(within(sidebar).getByRole("button", { name: "pull" })).toBeDisabled());

    await userEvent.click(screen.getByRole("button", { name: "switch repo" }));
    await openByPath("/work/second");
    const second = await screen.findByRole("navigation", { name: "commands" });
    expect(within(second).getByRole("button", { name: "pull" })).toBeDisabled();

    const refreshesBefore = bridge.calls.filter((c) => c.cmd === "commit_graph").length;
    await act(async () =>
      push.resolve({
        success: true,
        auth_error: false,
        network_error: false,
        conflict: false,
        non_fast_forward: false,
        raw_stderr: null,
        data: { hadUpstream: true, commits: 1, before: "1234567", remote: "origin" },
        command: "git push",
      }),
    );
    await waitFor(() => expect(within(second).getByRole("button", { name: "pull" })).toBeEnabled());
    // Explained, but neither refreshed nor recorded in the repository now open.
    expect(await screen.findByText("git push")).toBeInTheDocument();
    expect(bridge.calls.filter((c) => c.cmd === "commit_graph").length).toBe(refreshesBefore);
    expect(bridge.calls.some((c) => c.cmd === "save_undo_history")).toBe(false);
    expect(screen.queryByRole("button", { name: "undo push" })).not.toBeInTheDocument();
  });
});

describe("App entering another repository", () => {
  it("shows the new repository's views loading, none of the old one's, and then its own", async () => {
    const slow = deferred<unknown>();
    installBridge(
      repoResponders({
        open_repo: (args) => repoInfoWire(String(args.path)),
        commit_graph: (args) => (args.repoPath === "/work/beta" ? slow.promise : graphWire("alpha's own commit")),
      }),
    );
    render(<App />);
    await openByPath("/work/alpha");
    expect(await screen.findByText("alpha's own commit")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "switch repo" }));
    await openByPath("/work/beta");
    expect(await screen.findByRole("status")).toHaveTextContent("reading the repository…");
    expect(within(screen.getByRole("banner")).getByText("beta")).toBeInTheDocument();
    expect(screen.queryByText("alpha's own commit")).toBeNull();
    await act(async () => slow.resolve(graphWire("beta's own commit")));
    expect(await screen.findByText("beta's own commit")).toBeInTheDocument();
  });

  it("says why a repository can't be read when its first refresh fails", async () => {
    const fail = () => {
      throw "fatal: .git/index: index file smaller than expected";
    };
    installBridge(repoResponders({ status: fail, commit_graph: fail, list_branches: fail, list_stashes: fail }));
    render(<App />);
    await openByPath("/work/notes");
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "couldn't read this repository: fatal: .git/index: index file smaller than expected",
    );
    expect(screen.queryByText("add the readme")).toBeNull();
    expect(screen.queryByText("clean")).toBeNull();
  });

  it("shows each tab its own answer, and only the tab whose query failed its failure", async () => {
    installBridge(
      repoResponders({
        status: () => {
          throw "fatal: .git/index: index file smaller than expected";
        },
      }),
    );
    render(<App />);
    await openByPath("/work/notes");
    expect(await screen.findByText("add the readme")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
    await userEvent.click(screen.getByRole("tab", { name: "commit" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "couldn't read this repository: fatal: .git/index: index file smaller than expected",
    );
  });
});
