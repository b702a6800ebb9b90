import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { installBridge } from "../test/bridge";
import { tourSteps } from "../tour/tourSteps";
import { App } from "./App";
import { repoResponders } from "./testRepo";

const offer = { rid: 2, currentVersion: "0.3.2", version: "0.4.0", date: null, body: "notes", rawJson: {} };

async function openByPath(path: string) {
  await userEvent.click(await screen.findByRole("button", { name: "or paste a path instead" }));
  await userEvent.type(screen.getByRole("textbox", { name: "repository path" }), path);
  await userEvent.click(screen.getByRole("button", { name: "open" }));
}

describe("App welcome and tour", () => {
  it("marks the tour as offered before welcoming on the first repository, then tours tab by tab", async () => {
    const bridge = installBridge(repoResponders({ check_tour_offered: false, mark_tour_offered: null }));
    render(<App />);
    await openByPath("/work/notes");
    const welcome = await screen.findByRole("dialog", { name: "welcome to Quarvel 👋" });
    const asked = bridge.calls.map((c) => c.cmd);
    expect(asked.indexOf("check_tour_offered")).toBeLessThan(asked.indexOf("mark_tour_offered"));

    await userEvent.click(within(welcome).getByRole("button", { name: "show me around" }));
    await waitFor(() =>
      expect(screen.queryByRole("dialog", { name: "welcome to Quarvel 👋" })).not.toBeInTheDocument(),
    );
    expect(await screen.findByRole("heading", { name: "your history" })).toBeInTheDocument();
    // During the tour the undo button stands in the header, dimmed, even with nothing to undo.
    expect(screen.getByRole("button", { name: "undo last action" })).toBeDisabled();

    // Steps 1 to 7 lead to "staging", which switches to the commit tab.
    for (const step of tourSteps.slice(1, 8)) {
      await userEvent.click(screen.getByRole("button", { name: "next" }));
      expect(await screen.findByRole("heading", { name: step.title })).toBeInTheDocument();
    }
    expect(screen.getByRole("heading", { name: "staging changes" })).toBeInTheDocument();
    expect(screen.getByRole("tab", { selected: true })).toHaveTextContent("commit");

    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "guided tour" })).not.toBeInTheDocument());
    await waitFor(() => expect(screen.queryByRole("button", { name: "undo last action" })).not.toBeInTheDocument());

    // The "?" button takes the tour again from its first step, on the graph tab.
    await userEvent.click(screen.getByRole("button", { name: "take the tour" }));
    expect(await screen.findByRole("heading", { name: "your history" })).toBeInTheDocument();
    expect(screen.getByRole("tab", { selected: true })).toHaveTextContent("graph");
  });

  it("opens no welcome once the tour was offered", async () => {
    const bridge = installBridge(repoResponders());
    render(<App />);
    await openByPath("/work/notes");
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "check_tour_offered")).toBe(true));
    expect(screen.queryByRole("dialog", { name: "welcome to Quarvel 👋" })).not.toBeInTheDocument();
    expect(bridge.calls.some((c) => c.cmd === "mark_tour_offered")).toBe(false);
  });
});

describe("App header and updates", () => {
  it("draws the header's widgets from the frame's state", async () => {
    installBridge(repoResponders({ "plugin:app|version": "0.3.2", "plugin:updater|check": null }));
    render(<App />);
    await openByPath("/work/notes");
    const header = await screen.findByRole("banner");
    expect(await within(header).findByRole("button", { name: /^v0\.3\.2/ })).toHaveAttribute(
      "title",
      "click to check for updates",
    );
    expect(within(header).getByText("up to date")).toHaveAttribute("title", "in sync with origin/main");
    expect(within(header).getByText("1 uncommitted")).toBeInTheDocument();
    const toggle = within(header).getByRole("switch", { name: "learning mode" });
    await userEvent.click(toggle);
    expect(toggle).toHaveAttribute("aria-checked", "false");
    await userEvent.click(screen.getByRole("tab", { name: "commit" }));
    expect(screen.getByRole("tab", { selected: true })).toHaveTextContent("commit");
  });

  it("opens the update dialog over the start screen, and reopens it from the badge once dismissed", async () => {
    installBridge(repoResponders({ "plugin:app|version": "0.3.2", "plugin:updater|check": offer }));
    render(<App />);
    expect(await screen.findByText("quarvel 0.4.0 is out (you're on 0.3.2).")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "choose a folder" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "later" }));
    expect(screen.queryByRole("dialog", { name: "update available" })).not.toBeInTheDocument();

    await openByPath("/work/notes");
    const badge = await within(await screen.findByRole("banner")).findByRole("button", { name: /^v0\.3\.2/ });
    expect(badge).toHaveAttribute("title", "quarvel 0.3.2 - update available, click to view");
    await userEvent.click(badge);
    expect(await screen.findByRole("dialog", { name: "update available" })).toBeInTheDocument();
  });

  it("holds an update found while git is missing without showing it", async () => {
    installBridge({ check_git_available: { available: false, version: null }, "plugin:updater|check": offer });
    render(<App />);
    expect(await screen.findByText("git isn't installed")).toBeInTheDocument();
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(screen.queryByRole("dialog", { name: "update available" })).not.toBeInTheDocument();
  });
});
