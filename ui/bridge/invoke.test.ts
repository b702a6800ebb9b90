import { describe, expect, it } from "vitest";
import { installBridge } from "../test/bridge";
import { invoke, NO_BRIDGE_TEXT } from "./invoke";

describe("invoke", () => {
  it("posts the command and its arguments as one JSON text and parses the answer", async () => {
    const bridge = installBridge({ status: [{ path: "a.txt" }] });
    await expect(invoke("status", { repoPath: "/r" })).resolves.toEqual([{ path: "a.txt" }]);
    expect(bridge.posted).toEqual(['{"cmd":"status","args":{"repoPath":"/r"}}']);
  });

  it("sends an empty argument object when none is given and resolves a null answer as null", async () => {
    const bridge = installBridge({ mark_tour_offered: null });
    await expect(invoke("mark_tour_offered")).resolves.toBeNull();
    expect(bridge.posted).toEqual(['{"cmd":"mark_tour_offered","args":{}}']);
  });

  it("rejects with the native side's text itself, a plain string", async () => {
    installBridge({
      open_repo: () => {
        throw "that folder isn't a git repository.";
      },
    });
    const reason = await invoke("open_repo", { path: "/tmp" }).catch((r: unknown) => r);
    expect(reason).toBe("that folder isn't a git repository.");
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
  });

  it("rejects when the answer is not JSON", async () => {
    window.webkit = { messageHandlers: { quarvel: { postMessage: async () => "{broken" } } };
    const reason = await invoke("status", {}).catch((r: unknown) => r);
    expect(typeof reason).toBe("string");
  });

  it("rejects with a plain text when the page runs outside the application's window", async () => {
    await expect(invoke("check_git_available")).rejects.toBe(NO_BRIDGE_TEXT);
  });
});
