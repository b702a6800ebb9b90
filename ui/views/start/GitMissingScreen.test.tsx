import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { installBridge } from "../../test/bridge";
import { GitMissingScreen } from "./GitMissingScreen";
import { GIT_DOWNLOAD_URL } from "./links";

describe("GitMissingScreen", () => {
  it("says why git is needed and offers the download page and a new check", async () => {
    const bridge = installBridge({ "plugin:opener|open_url": null });
    const onRetry = vi.fn();
    render(<GitMissingScreen onRetry={onRetry} />);

    expect(screen.getByRole("heading", { name: "git isn't installed" })).toBeInTheDocument();
    expect(
      screen.getByText(
        "Quarvel runs the real git on your machine, so it needs git installed first. install it, then come back here.",
      ),
    ).toBeInTheDocument();

    await userEvent.click(screen.getByRole("button", { name: "get git" }));
    await waitFor(() =>
      expect(bridge.calls).toStrictEqual([{ cmd: "plugin:opener|open_url", args: { url: GIT_DOWNLOAD_URL } }]),
    );
    expect(onRetry).not.toHaveBeenCalled();

    await userEvent.click(screen.getByRole("button", { name: "i installed it, check again" }));
    expect(onRetry).toHaveBeenCalledTimes(1);
    expect(bridge.calls).toHaveLength(1);
  });

  it("shows nothing when the browser cannot be opened", async () => {
    const bridge = installBridge({
      "plugin:opener|open_url": () => {
        throw "no handler for https";
      },
    });
    render(<GitMissingScreen onRetry={() => {}} />);
    await userEvent.click(screen.getByRole("button", { name: "get git" }));
    await waitFor(() => expect(bridge.calls).toHaveLength(1));
    expect(screen.queryByText("no handler for https")).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "get git" })).toBeEnabled();
  });
});
