import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { installBridge } from "../../test/bridge";
import { deferred } from "../../test/deferred";
import type { RunRepoChange } from "../shared/repoChange";
import { useIdentityCard, type IdentityCardOptions } from "./useIdentityCard";

const REPO = "/home/me/app";

function renderCard(values: [string, string], props: Partial<IdentityCardOptions> = {}) {
  const onSaved = vi.fn();
  const hook = renderHook(() => useIdentityCard({ repoPath: REPO, onSaved, ...props }));
  act(() => {
    hook.result.current.setName(values[0]);
    hook.result.current.setEmail(values[1]);
  });
  return { onSaved, current: () => hook.result.current };
}

describe("useIdentityCard", () => {
  it.each([
    ["both blank", "  ", " "],
    ["no name", "", "me@example.org"],
    ["a blank email", "Mia", "   "],
  ])("saves nothing with %s", async (_name, name, email) => {
    const bridge = installBridge({ set_git_identity: null });
    const { current } = renderCard([name, email]);
    expect(current().canSave).toBe(false);
    act(() => current().save());
    await Promise.resolve();
    expect(bridge.calls).toStrictEqual([]);
    expect(current().saving).toBe(false);
  });

  it("saves the trimmed values once for two quick presses, then tells the frame, keeping the fields", async () => {
    const answer = deferred();
    const bridge = installBridge({ set_git_identity: () => answer.promise });
    const { onSaved, current } = renderCard(["  Mia Ortiz ", " mia@example.org  "]);
    const { save } = current();
    act(() => {
      save();
      save();
    });
    expect(current()).toMatchObject({ saving: true, canSave: false });
    expect(bridge.calls).toStrictEqual([
      { cmd: "set_git_identity", args: { repoPath: REPO, name: "Mia Ortiz", email: "mia@example.org" } },
    ]);

    await act(async () => answer.resolve(null));
    expect(onSaved).toHaveBeenCalledTimes(1);
    expect(current()).toMatchObject({ saving: false, canSave: true, name: "  Mia Ortiz ", error: null });
  });

  it("keeps a refusal's text until the next save starts, and tells the frame nothing", async () => {
    const refusal = "error: could not lock config file /home/me/.gitconfig: Permission denied";
    const second = deferred();
    const answers = [
      () => {
        throw refusal;
      },
      () => second.promise,
    ];
    installBridge({ set_git_identity: () => answers.shift()!() });
    const { onSaved, current } = renderCard(["Mia", "mia@example.org"]);
    act(() => current().save());
    await waitFor(() => expect(current().error).toBe(refusal));
    expect(current().saving).toBe(false);
    expect(onSaved).not.toHaveBeenCalled();

    act(() => current().save());
    expect(current().error).toBeNull();
    await act(async () => second.resolve(null));
    expect(onSaved).toHaveBeenCalledTimes(1);
  });

  it("hands the save and the frame's callback to a runner of its caller's", async () => {
    installBridge({ set_git_identity: null });
    const seen: string[] = [];
    const run: RunRepoChange = async (send, after) => {
      seen.push("run");
      await after(await send());
      seen.push("after");
    };
    const { onSaved, current } = renderCard(["Mia", "mia@example.org"], { run });
    onSaved.mockImplementation(() => seen.push("onSaved"));
    act(() => current().save());
    await waitFor(() => expect(seen).toStrictEqual(["run", "onSaved", "after"]));
    await waitFor(() => expect(current().saving).toBe(false));
  });
});
