import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { installBridge } from "../../test/bridge";
import { deferred } from "../../test/deferred";
import { LOOP_REST_AFTER_MS } from "../../views/shared/useLoopingMotion";
import { VersionBadge, type VersionBadgeProps } from "./VersionBadge";

function props(overrides: Partial<VersionBadgeProps> = {}): VersionBadgeProps {
  return {
    hasUpdate: false,
    checking: false,
    upToDateFlash: false,
    error: null,
    onCheck: vi.fn(),
    onReopen: vi.fn(),
    ...overrides,
  };
}

async function badge(version = "0.3.2") {
  return screen.findByRole("button", { name: new RegExp(`^v${version.replace(/\./g, "\\.")}`) });
}

describe("VersionBadge", () => {
  it("asks for the version once and shows it with the beta chip before 1.0", async () => {
    const bridge = installBridge({ "plugin:app|version": "0.3.2" });
    const { rerender } = render(<VersionBadge {...props()} />);
    const button = await badge();
    expect(button).toHaveTextContent(/^v0\.3\.2beta$/);
    expect(screen.getByText("beta")).toHaveStyle({ textTransform: "uppercase" });
    rerender(<VersionBadge {...props({ checking: true })} />);
    expect(bridge.calls).toEqual([{ cmd: "plugin:app|version", args: {} }]);
  });

  it("shows a released version without the chip", async () => {
    installBridge({ "plugin:app|version": "1.0.0" });
    render(<VersionBadge {...props()} />);
    expect(await badge("1.0.0")).toHaveTextContent(/^v1\.0\.0$/);
  });

  it("offers no check in a build without an update feed, and says so", async () => {
    installBridge({ "plugin:app|version": "0.3.2" });
    const onCheck = vi.fn();
    const { rerender } = render(<VersionBadge {...props({ feedSet: false, onCheck })} />);
    const shown = await screen.findByTitle("updates aren't set up in this build, so there's nothing to check.");
    expect(shown).toHaveTextContent(/^v0\.3\.2beta$/);
    expect(screen.queryByRole("button")).toBeNull();
    await userEvent.click(shown);
    expect(onCheck).not.toHaveBeenCalled();
    // A known update is still offered.
    rerender(<VersionBadge {...props({ feedSet: false, hasUpdate: true })} />);
    expect(await badge()).toHaveAttribute("title", "quarvel 0.3.2 - update available, click to view");
  });

  it("draws nothing until the version answers, and nothing when the query fails", async () => {
    const answer = deferred<unknown>();
    installBridge({ "plugin:app|version": () => answer.promise });
    const { container } = render(<VersionBadge {...props()} />);
    expect(container).toBeEmptyDOMElement();
    await act(async () => answer.reject("Command plugin:app|version not allowed by ACL"));
    expect(container).toBeEmptyDOMElement();
  });

  it.each<[string, Partial<VersionBadgeProps>, string, { check: boolean; alert: boolean; dot: boolean }]>([
    ["idle", {}, "click to check for updates", { check: false, alert: false, dot: false }],
    ["flashing up to date", { upToDateFlash: true }, "you're up to date", { check: true, alert: false, dot: false }],
    [
      "after a failed check",
      { error: "error sending request" },
      "check failed: error sending request",
      { check: false, alert: true, dot: false },
    ],
    ["with an empty error", { error: "" }, "click to check for updates", { check: false, alert: false, dot: false }],
    [
      "holding an update (the error ignored)",
      { hasUpdate: true, error: "error sending request" },
      "quarvel 0.3.2 - update available, click to view",
      { check: false, alert: false, dot: true },
    ],
    [
      "holding an update while flashing",
      { hasUpdate: true, upToDateFlash: true },
      "quarvel 0.3.2 - update available, click to view",
      { check: true, alert: false, dot: true },
    ],
    [
      "checking with an update known",
      { hasUpdate: true, checking: true },
      "quarvel 0.3.2 - update available, click to view",
      { check: false, alert: false, dot: false },
    ],
  ])("when %s: hover text, icons and the dot", async (_label, overrides, title, shown) => {
    installBridge({ "plugin:app|version": "0.3.2" });
    const { container } = render(<VersionBadge {...props(overrides)} />);
    const button = await badge();
    expect(button).toHaveAttribute("title", title);
    const paths = Array.from(button.querySelectorAll("path")).map((p) => p.getAttribute("d"));
    expect(paths.includes("M20 6L9 17l-5-5")).toBe(shown.check);
    expect(paths.includes("M12 8v5")).toBe(shown.alert);
    expect(container.querySelector("[data-testid='update-dot']") !== null).toBe(shown.dot);
  });

  it("reopens the dialog while an update is known and checks otherwise", async () => {
    installBridge({ "plugin:app|version": "0.3.2" });
    const withUpdate = props({ hasUpdate: true, error: "old failure" });
    const { rerender } = render(<VersionBadge {...withUpdate} />);
    const button = await badge();
    expect(button).toHaveStyle({ color: "var(--lane-4)" });
    await userEvent.click(button);
    expect(withUpdate.onReopen).toHaveBeenCalledTimes(1);
    expect(withUpdate.onCheck).not.toHaveBeenCalled();

    const without = props();
    rerender(<VersionBadge {...without} />);
    await userEvent.click(button);
    expect(without.onCheck).toHaveBeenCalledTimes(1);
    expect(without.onReopen).not.toHaveBeenCalled();
  });

  it("is dimmed and takes no click while a check runs", async () => {
    installBridge({ "plugin:app|version": "0.3.2" });
    const checking = props({ checking: true });
    render(<VersionBadge {...checking} />);
    const button = await badge();
    expect(button).toBeDisabled();
    expect(button).toHaveStyle({ opacity: "0.5" });
    await userEvent.click(button);
    expect(checking.onCheck).not.toHaveBeenCalled();
  });

  it("lights its background under the pointer when no update is known", async () => {
    installBridge({ "plugin:app|version": "0.3.2" });
    render(<VersionBadge {...props()} />);
    const button = await badge();
    expect(button).toHaveStyle({ background: "none" });
    await userEvent.hover(button);
    expect(button).toHaveStyle({ background: "var(--surface-2)" });
    await userEvent.unhover(button);
    expect(button).toHaveStyle({ background: "none" });
  });

  it("beats the update dot on a timer while the window is in use, and holds it still once left alone or in the background", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    let focused = true;
    vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
    installBridge({ "plugin:app|version": "0.3.2" });
    try {
      const { container } = render(<VersionBadge {...props({ hasUpdate: true })} />);
      // The version's answer.
      await act(async () => {});
      const dot = container.querySelector<HTMLElement>("[data-testid='update-dot']")!;
      const look = () => `${dot.style.transform} ${dot.style.opacity}`;
      const seen = new Set<string>();
      for (let t = 0; t < 1600; t += 50) {
        act(() => vi.advanceTimersByTime(50));
        seen.add(look());
      }
      expect(seen.size).toBeGreaterThan(10);
      act(() => vi.advanceTimersByTime(LOOP_REST_AFTER_MS));
      expect(look()).toBe("scale(1) 1");
      expect(vi.getTimerCount()).toBe(0);
      act(() => void fireEvent.pointerMove(document.body));
      act(() => vi.advanceTimersByTime(400 - (performance.now() % 1600) + 1600));
      expect(look()).not.toBe("scale(1) 1");
      focused = false;
      act(() => void window.dispatchEvent(new Event("blur")));
      expect(look()).toBe("scale(1) 1");
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
      vi.restoreAllMocks();
    }
  });
});
