import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { installBridge } from "../test/bridge";
import { App } from "./App";
import { LEARNING_MODE_KEY } from "./learningMode";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("App start", () => {
  it("draws nothing until git's availability is known, then says git is ready", async () => {
    const answer = deferred<unknown>();
    const bridge = installBridge({ check_git_available: () => answer.promise });
    const { container } = render(<App />);
    expect(container).toBeEmptyDOMElement();
    expect(bridge.calls).toEqual([{ cmd: "check_git_available", args: {} }]);

    await act(async () => answer.resolve({ available: true, version: "git version 2.39.5" }));
    expect(await screen.findByText("git version 2.39.5")).toBeInTheDocument();
    expect(screen.getByText(/is ready\./)).toBeInTheDocument();
    expect(screen.queryByRole("button")).not.toBeInTheDocument();
  });

  it.each([
    ["answers that git is missing", { available: false, version: null }],
    ["is rejected", undefined],
  ])("counts git as missing when the check %s, and checks again on request", async (_label, firstAnswer) => {
    const answers: Array<() => unknown> = [
      () => {
        if (firstAnswer === undefined) throw "internal error: task 3 panicked";
        return firstAnswer;
      },
    ];
    const second = deferred<unknown>();
    answers.push(() => second.promise);
    const bridge = installBridge({ check_git_available: () => answers.shift()!() });
    const { container } = render(<App />);

    const retry = await screen.findByRole("button", { name: "check again" });
    expect(screen.getByText("git could not be run on this machine.")).toBeInTheDocument();

    await userEvent.click(retry);
    expect(container).toBeEmptyDOMElement();
    expect(bridge.calls).toHaveLength(2);

    await act(async () => second.resolve({ available: true, version: null }));
    expect(await screen.findByText("git is ready.")).toBeInTheDocument();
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
    await screen.findByText("git is ready.");
    expect(window.localStorage.getItem(LEARNING_MODE_KEY)).toBe(written);
  });

  it("removes the keys of the old first-run offer at start and leaves other keys alone", async () => {
    installBridge({ check_git_available: { available: true, version: null } });
    window.localStorage.setItem("quarvel:tourOffered", "true");
    window.localStorage.setItem("quarvel:tourOffered:v2", "true");
    window.localStorage.setItem("quarvel:other", "kept");
    render(<App />);
    await screen.findByText("git is ready.");
    expect(window.localStorage.getItem("quarvel:tourOffered")).toBeNull();
    expect(window.localStorage.getItem("quarvel:tourOffered:v2")).toBeNull();
    expect(window.localStorage.getItem("quarvel:other")).toBe("kept");
  });
});
