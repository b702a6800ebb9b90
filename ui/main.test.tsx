import { screen } from "@testing-library/react";
import { expect, it } from "vitest";
import { installBridge } from "./test/bridge";

it("mounts the frame into the root element when the script loads", async () => {
  document.body.innerHTML = '<div id="root"></div>';
  const bridge = installBridge({ check_git_available: { available: true, version: "git version 2.39.5" } });
  await import("./main");
  const browse = await screen.findByRole("button", { name: "choose a folder" });
  expect(document.getElementById("root")).toContainElement(browse);
  // Besides git's availability only the updater's silent check goes out at start.
  expect(new Set(bridge.calls.map((call) => call.cmd))).toEqual(
    new Set(["check_git_available", "plugin:updater|check"]),
  );
});
