import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { installBridge } from "../../test/bridge";
import { displayAddress, PRODUCT_HOME_URL } from "./links";
import { LOOP_REST_AFTER_MS } from "../shared/useLoopingMotion";
import { StartScreen, type StartScreenProps } from "./StartScreen";

const idle = {
  opening: false,
  openError: null,
  showManualInput: false,
  pathInput: "",
  notGitFolderPath: null,
  initRemoteUrl: "",
  showCloneInput: false,
  cloneUrl: "",
  cloning: false,
} satisfies Partial<StartScreenProps>;

function renderScreen(state: Partial<StartScreenProps> = {}) {
  const callbacks = {
    onBrowse: vi.fn(),
    onToggleManualInput: vi.fn(),
    onPathInputChange: vi.fn(),
    onManualOpen: vi.fn(),
    onInitRemoteUrlChange: vi.fn(),
    onInit: vi.fn(),
    onCancelInit: vi.fn(),
    onToggleCloneInput: vi.fn(),
    onCloneUrlChange: vi.fn(),
    onClone: vi.fn(),
  };
  const props: StartScreenProps = { ...idle, ...callbacks, ...state };
  const view = render(<StartScreen {...props} />);
  return {
    ...view,
    ...callbacks,
    rerenderWith: (next: Partial<StartScreenProps>) => view.rerender(<StartScreen {...props} {...next} />),
  };
}

describe("StartScreen at rest", () => {
  it("shows its texts and the three ways in, and nothing of the boxes", () => {
    renderScreen();
    expect(screen.getByRole("heading", { name: "Quarvel" })).toBeInTheDocument();
    expect(
      screen.getByText(
        "A git client that explains what it's doing, every time. open a folder, clone a repository, or start a brand new one.",
      ),
    ).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "choose a folder" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "clone from a URL" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "or paste a path instead" })).toBeInTheDocument();
    expect(screen.getAllByRole("listitem").map((item) => item.textContent)).toStrictEqual([
      "every command explained in plain language",
      "undo safely, history is never force-deleted",
      "stage changes file-by-file, even piece-by-piece",
      "every branch visible, one click to switch",
    ]);
    expect(
      screen.getByText("everything runs locally, nothing about your code leaves your machine."),
    ).toBeInTheDocument();

    expect(screen.queryByRole("textbox")).not.toBeInTheDocument();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(screen.queryByText("that folder isn't a git repository yet")).not.toBeInTheDocument();
  });

  it("reports each button to the frame", async () => {
    const view = renderScreen();
    await userEvent.click(screen.getByRole("button", { name: "choose a folder" }));
    await userEvent.click(screen.getByRole("button", { name: "clone from a URL" }));
    await userEvent.click(screen.getByRole("button", { name: "or paste a path instead" }));
    expect(view.onBrowse).toHaveBeenCalledTimes(1);
    expect(view.onToggleCloneInput).toHaveBeenCalledTimes(1);
    expect(view.onToggleManualInput).toHaveBeenCalledTimes(1);
    expect(view.onClone).not.toHaveBeenCalled();
    expect(view.onManualOpen).not.toHaveBeenCalled();
  });

  it("opens the product's home page from its link, and shows nothing when that fails", async () => {
    const bridge = installBridge({
      "plugin:opener|open_url": () => {
        throw "opener refused";
      },
    });
    renderScreen();
    await userEvent.click(screen.getByRole("button", { name: displayAddress(PRODUCT_HOME_URL) }));
    await waitFor(() =>
      expect(bridge.calls).toStrictEqual([{ cmd: "plugin:opener|open_url", args: { url: PRODUCT_HOME_URL } }]),
    );
    expect(screen.queryByText("opener refused")).not.toBeInTheDocument();
  });

  it.each([
    ["https://quarvel.dev", "quarvel.dev"],
    ["https://quarvel.dev/", "quarvel.dev"],
    ["http://example.org/quarvel", "example.org/quarvel"],
  ])("writes the address %s as %s", (url, shown) => {
    expect(displayAddress(url)).toBe(shown);
  });
});

describe("StartScreen clone box", () => {
  it("focuses the address field, hands on every change, and clones with Enter or the button", async () => {
    const view = renderScreen({ showCloneInput: true, cloneUrl: "git@host:me/app.git" });
    const field = screen.getByRole("textbox", { name: "repository URL" });
    expect(field).toHaveFocus();
    expect(field).toHaveValue("git@host:me/app.git");
    expect(
      screen.getByText("you'll be asked where to put it. Quarvel creates a new folder there for the repo."),
    ).toBeInTheDocument();

    fireEvent.change(field, { target: { value: "git@host:me/app.gi" } });
    expect(view.onCloneUrlChange).toHaveBeenLastCalledWith("git@host:me/app.gi");

    await userEvent.type(field, "{Enter}");
    await userEvent.click(screen.getByRole("button", { name: "clone" }));
    expect(view.onClone).toHaveBeenCalledTimes(2);
  });

  it.each<[string, Partial<StartScreenProps>]>([
    ["empty", { cloneUrl: "" }],
    ["blank", { cloneUrl: "   " }],
    ["being cloned", { cloneUrl: "git@host:me/app.git", cloning: true }],
    ["waiting for an open", { cloneUrl: "git@host:me/app.git", opening: true }],
  ])("neither clones by button nor by Enter while the address is %s", async (_label, state) => {
    const view = renderScreen({ showCloneInput: true, ...state });
    const button = screen.getByRole("button", { name: state.cloning ? "cloning…" : "clone" });
    expect(button).toBeDisabled();
    fireEvent.keyDown(screen.getByRole("textbox", { name: "repository URL" }), { key: "Enter" });
    expect(view.onClone).not.toHaveBeenCalled();
  });

  it("gives the clone toggle a stronger background while the box is shown", () => {
    const view = renderScreen();
    const toggle = screen.getByRole("button", { name: "clone from a URL" });
    expect(toggle.style.background).toBe("var(--surface-1)");
    view.rerenderWith({ showCloneInput: true });
    expect(toggle.style.background).toBe("var(--surface-2)");
  });
});

describe("StartScreen path box", () => {
  it("reads hide while shown and opens the typed path with Enter or the button", async () => {
    const view = renderScreen({ showManualInput: true, pathInput: " /home/me/app " });
    expect(screen.getByRole("button", { name: "hide" })).toBeInTheDocument();
    const field = screen.getByRole("textbox", { name: "repository path" });
    expect(field).toHaveAttribute("placeholder", "/path/to/repo");
    expect(field).toHaveValue(" /home/me/app ");

    fireEvent.change(field, { target: { value: "/srv" } });
    expect(view.onPathInputChange).toHaveBeenLastCalledWith("/srv");

    fireEvent.keyDown(field, { key: "Enter" });
    await userEvent.click(screen.getByRole("button", { name: "open" }));
    expect(view.onManualOpen).toHaveBeenCalledTimes(2);
  });

  it("lets an empty path through: the open command answers for it", async () => {
    const view = renderScreen({ showManualInput: true });
    await userEvent.click(screen.getByRole("button", { name: "open" }));
    expect(view.onManualOpen).toHaveBeenCalledTimes(1);
  });
});

describe("StartScreen initialise offer", () => {
  const folder = "/home/me/<b>notes</b>";

  it("names the folder as text and reports the remote, Enter, initialise and cancel", async () => {
    const view = renderScreen({ notGitFolderPath: folder, initRemoteUrl: "git@host:me/notes.git" });
    expect(screen.getByText("that folder isn't a git repository yet")).toBeInTheDocument();
    expect(screen.getByText(folder)).toBeInTheDocument();
    expect(document.querySelector("b")).toBeNull();
    expect(
      screen.getByText("set one up here, optionally link a remote now (or skip this and add one later):"),
    ).toBeInTheDocument();

    const remote = screen.getByRole("textbox", { name: "remote URL" });
    expect(remote).toHaveValue("git@host:me/notes.git");
    expect(remote.getAttribute("placeholder")).toMatch(/^remote URL \(optional\), e\.g\. \S+:you\/repo\.git$/);
    fireEvent.change(remote, { target: { value: "" } });
    expect(view.onInitRemoteUrlChange).toHaveBeenLastCalledWith("");

    fireEvent.keyDown(remote, { key: "Enter" });
    await userEvent.click(screen.getByRole("button", { name: "initialize repository" }));
    expect(view.onInit).toHaveBeenCalledTimes(2);
    await userEvent.click(screen.getByRole("button", { name: "cancel" }));
    expect(view.onCancelInit).toHaveBeenCalledTimes(1);
  });
});

describe("StartScreen while busy", () => {
  it.each([
    ["an open runs", { opening: true }, "opening…", "setting up…", "clone"],
    ["a clone runs", { cloning: true }, "choose a folder", "initialize repository", "cloning…"],
  ])("disables every way in while %s", async (_label, state, browseLabel, initLabel, cloneLabel) => {
    const view = renderScreen({
      ...state,
      showCloneInput: true,
      cloneUrl: "git@host:me/app.git",
      showManualInput: true,
      notGitFolderPath: "/home/me/notes",
    });
    const browse = screen.getByRole("button", { name: browseLabel });
    const buttons = [
      browse,
      screen.getByRole("button", { name: "clone from a URL" }),
      screen.getByRole("button", { name: cloneLabel }),
      screen.getByRole("button", { name: "open" }),
      screen.getByRole("button", { name: initLabel }),
      screen.getByRole("button", { name: "cancel" }),
    ];
    for (const button of buttons) expect(button).toBeDisabled();
    expect(browse.style.opacity).toBe("0.7");

    fireEvent.keyDown(screen.getByRole("textbox", { name: "repository path" }), { key: "Enter" });
    fireEvent.keyDown(screen.getByRole("textbox", { name: "remote URL" }), { key: "Enter" });
    fireEvent.keyDown(screen.getByRole("textbox", { name: "repository URL" }), { key: "Enter" });
    expect(view.onManualOpen).not.toHaveBeenCalled();
    expect(view.onInit).not.toHaveBeenCalled();
    expect(view.onClone).not.toHaveBeenCalled();
  });
});

describe("StartScreen error box", () => {
  it("shows the error unchanged, as text, and goes away once cleared", async () => {
    const error = "fatal: <img src=x onerror=alert(1)> isn't here\nsecond line";
    const view = renderScreen({ openError: error });
    const box = screen.getByRole("alert");
    expect(box.textContent).toBe(error);
    expect(within(box).queryByRole("img")).not.toBeInTheDocument();
    expect(document.querySelector("img")).toBeNull();

    view.rerenderWith({ openError: null });
    await waitFor(() => expect(screen.queryByRole("alert")).not.toBeInTheDocument());
  });
});

describe("StartScreen pictures", () => {
  it("drift at whole pixels on a timer while the window is in use, and rest while it is not, is left alone or motion is unwelcome", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    let focused = true;
    let reduced = false;
    vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
    Object.defineProperty(window, "matchMedia", {
      configurable: true,
      writable: true,
      value: () => ({ matches: reduced, addEventListener() {}, removeEventListener() {} }),
    });
    try {
      const { container, unmount } = renderScreen();
      const blobs = [...container.querySelectorAll<HTMLElement>("[data-blob]")];
      const picture = container.querySelector<HTMLElement>("[data-floating]")!;
      expect(blobs).toHaveLength(3);
      // The glow is painted as a gradient, never as a blur filter worked out again whenever anything is drawn.
      for (const blob of blobs) {
        expect(blob.style.filter).toBe("");
        expect(blob.style.background).toContain("radial-gradient");
      }
      const places = new Set<string>();
      for (let t = 0; t < 5000; t += 125) {
        // Someone at work: the pointer moves now and then.
        if (t % 1000 === 0) fireEvent.pointerMove(container);
        act(() => vi.advanceTimersByTime(125));
        places.add(picture.style.transform);
        expect(picture.style.transform).toMatch(/^translate\(0px, -?\d+px\)$/);
      }
      // Up to 10 px and back, one pixel at a time.
      expect(places.size).toBeGreaterThanOrEqual(10);
      expect(blobs[0]!.style.transform).toMatch(/^translate\(-?\d+px, -?\d+px\)$/);
      expect(container.querySelectorAll("[data-travelling-light]")).toHaveLength(7);

      // Left alone for the spell, everything comes to rest and no timer is left to wake the page; the next
      // input sets it going again.
      const atRest = () => {
        expect(picture.style.transform).toBe("translate(0px, 0px)");
        for (const blob of blobs) expect(blob.style.transform).toBe("translate(0px, 0px)");
        expect(container.querySelectorAll("[data-travelling-light]")).toHaveLength(0);
        expect(vi.getTimerCount()).toBe(0);
      };
      act(() => vi.advanceTimersByTime(LOOP_REST_AFTER_MS));
      atRest();
      act(() => void fireEvent.keyDown(container, { key: "Tab" }));
      expect(container.querySelectorAll("[data-travelling-light]")).toHaveLength(7);
      const resumed = new Set<string>();
      for (let t = 0; t < 2000; t += 125) {
        act(() => vi.advanceTimersByTime(125));
        resumed.add(picture.style.transform);
      }
      expect(resumed.size).toBeGreaterThan(2);
      act(() => vi.advanceTimersByTime(LOOP_REST_AFTER_MS - 2000));
      atRest();
      act(() => void fireEvent.pointerMove(container));

      focused = false;
      act(() => void window.dispatchEvent(new Event("blur")));
      expect(picture.style.transform).toBe("translate(0px, 0px)");
      for (const blob of blobs) expect(blob.style.transform).toBe("translate(0px, 0px)");
      expect(container.querySelectorAll("[data-travelling-light]")).toHaveLength(0);
      const rested = picture.style.transform;
      act(() => vi.advanceTimersByTime(3000));
      expect(picture.style.transform).toBe(rested);
      unmount();

      focused = true;
      reduced = true;
      const again = renderScreen();
      act(() => vi.advanceTimersByTime(3000));
      expect(again.container.querySelector<HTMLElement>("[data-floating]")!.style.transform).toBe(
        "translate(0px, 0px)",
      );
      expect(again.container.querySelectorAll("[data-travelling-light]")).toHaveLength(0);
    } finally {
      vi.useRealTimers();
      vi.restoreAllMocks();
      delete (window as { matchMedia?: unknown }).matchMedia;
    }
  });
});
