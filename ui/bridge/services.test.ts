import { describe, expect, it } from "vitest";
import { installBridge } from "../test/bridge";
import { getAppVersion, joinPath, openFolderDialog, openPath, openUrl, relaunch } from "./services";

describe("native services", () => {
  it.each([
    {
      name: "openFolderDialog",
      call: () => openFolderDialog({ title: "Open a git repository", defaultPath: "/home/me" }),
      cmd: "plugin:dialog|open",
      args: { options: { title: "Open a git repository", defaultPath: "/home/me", directory: true, multiple: false } },
      answer: "/home/me/src",
      expected: "/home/me/src",
    },
    {
      name: "openUrl",
      call: () => openUrl("mailto:me@example.com"),
      cmd: "plugin:opener|open_url",
      args: { url: "mailto:me@example.com" },
      answer: null,
      expected: undefined,
    },
    {
      name: "openPath",
      call: () => openPath("/src/app/a b.txt"),
      cmd: "plugin:opener|open_path",
      args: { path: "/src/app/a b.txt" },
      answer: null,
      expected: undefined,
    },
    {
      name: "joinPath",
      call: () => joinPath("/src/app", "dir/a.txt"),
      cmd: "plugin:path|join",
      args: { paths: ["/src/app", "dir/a.txt"] },
      answer: "/src/app/dir/a.txt",
      expected: "/src/app/dir/a.txt",
    },
    {
      name: "getAppVersion",
      call: () => getAppVersion(),
      cmd: "plugin:app|version",
      args: {},
      answer: "0.3.2",
      expected: "0.3.2",
    },
    {
      name: "relaunch",
      call: () => relaunch(),
      cmd: "plugin:process|restart",
      args: {},
      answer: null,
      expected: undefined,
    },
  ])("$name calls $cmd with its arguments", async ({ call, cmd, args, answer, expected }) => {
    const bridge = installBridge({ [cmd]: answer });
    await expect(call()).resolves.toStrictEqual(expected);
    expect(bridge.calls).toStrictEqual([{ cmd, args }]);
  });

  it("rejects with the capability's refusal unchanged", async () => {
    installBridge({
      "plugin:opener|open_path": () => {
        throw "Not allowed to open path /x with gedit";
      },
    });
    await expect(openPath("/x")).rejects.toBe("Not allowed to open path /x with gedit");
  });
});
