import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installBridge, type Reply } from "../../test/bridge";
import { deferred } from "../../test/deferred";
import { useUpdater } from "./useUpdater";

const offer = {
  rid: 4,
  currentVersion: "0.3.2",
  version: "0.4.0",
  date: "2026-12-01T10:00:00Z",
  body: "faster graph",
  rawJson: { version: "0.4.0" },
};

/** Answers each check in turn with the next reply. */
function checks(...replies: Reply[]) {
  return (args: Record<string, unknown>) => {
    const next = replies.shift();
    if (next === undefined) throw "no more checks expected";
    return typeof next === "function" ? next(args) : next;
  };
}

const reject = (text: string) => () => {
  throw text;
};

/** Lets the calls already made settle. */
const settle = () => act(async () => {});

afterEach(() => {
  vi.useRealTimers();
});

describe("useUpdater silent check", () => {
  it("holds an update found at start, so the dialog opens by itself", async () => {
    const bridge = installBridge({ "plugin:updater|check": offer });
    const { result } = renderHook(() => useUpdater());
    await waitFor(() => expect(result.current.update).not.toBeNull());
    expect(result.current.update).toMatchObject({ available: true, version: "0.4.0", currentVersion: "0.3.2", rid: 4 });
    expect(result.current.dismissed).toBe(false);
    expect(result.current.checking).toBe(false);
    expect(bridge.calls).toEqual([{ cmd: "plugin:updater|check", args: {} }]);
  });

  it.each([
    ["nothing new", null],
    ["a failure", reject("error sending request for url (https://updates.invalid/latest.json)")],
  ])("changes nothing after %s: no flash, no error", async (_label, reply) => {
    installBridge({ "plugin:updater|check": reply });
    const { result } = renderHook(() => useUpdater());
    await settle();
    expect(result.current).toMatchObject({ update: null, error: null, upToDateFlash: false, checking: false });
  });
});

describe("useUpdater in a build without an update feed", () => {
  const noFeed = reject("Updater does not have any endpoints set.");
  it.each([
    ["the silent check", [noFeed], false, false],
    ["a manual check", [null, noFeed], true, false],
    ["another failure", [reject("error sending request"), reject("error sending request")], true, true],
  ] as const)("knows it from %s, and shows no error for it", async (_label, replies, manual, feedSet) => {
    installBridge({ "plugin:updater|check": checks(...replies) });
    const { result } = renderHook(() => useUpdater());
    await settle();
    if (manual) await act(() => result.current.checkNow());
    expect(result.current.feedSet).toBe(feedSet);
    expect(result.current.error).toBe(!feedSet || !manual ? null : "error sending request");
  });
});

describe("useUpdater manual check", () => {
  it.each([
    ["finds nothing new", null],
    ["reaches a feed without a manifest", reject("Could not fetch a valid release JSON from the remote")],
  ])("flashes up to date for 2,000 ms when it %s", async (_label, reply) => {
    installBridge({ "plugin:updater|check": checks(null, reply) });
    const { result } = renderHook(() => useUpdater());
    await settle();
    vi.useFakeTimers();
    await act(() => result.current.checkNow());
    expect(result.current).toMatchObject({ upToDateFlash: true, error: null, checking: false });
    await act(async () => vi.advanceTimersByTime(1_999));
    expect(result.current.upToDateFlash).toBe(true);
    await act(async () => vi.advanceTimersByTime(1));
    expect(result.current.upToDateFlash).toBe(false);
  });

  it("ends a second flash with the first one's timer", async () => {
    installBridge({ "plugin:updater|check": checks(null, null, null) });
    const { result } = renderHook(() => useUpdater());
    await settle();
    vi.useFakeTimers();
    await act(() => result.current.checkNow());
    await act(async () => vi.advanceTimersByTime(1_500));
    await act(() => result.current.checkNow());
    await act(async () => vi.advanceTimersByTime(500));
    expect(result.current.upToDateFlash).toBe(false);
  });

  it("shows another failure's text unchanged and clears it when the next check starts", async () => {
    const second = deferred<unknown>();
    installBridge({
      "plugin:updater|check": checks(null, reject("expected value at line 1 column 1"), () => second.promise),
    });
    const { result } = renderHook(() => useUpdater());
    await settle();
    await act(() => result.current.checkNow());
    expect(result.current).toMatchObject({ error: "expected value at line 1 column 1", upToDateFlash: false });

    let running!: Promise<void>;
    act(() => {
      running = result.current.checkNow();
    });
    expect(result.current).toMatchObject({ error: null, checking: true });
    await act(async () => {
      second.resolve(offer);
      await running;
    });
    expect(result.current).toMatchObject({ checking: false, error: null });
    expect(result.current.update?.version).toBe("0.4.0");
  });

  it("runs one check at a time and opens the dialog again when it finds an update", async () => {
    const answer = deferred<unknown>();
    const bridge = installBridge({ "plugin:updater|check": checks(offer, () => answer.promise) });
    const { result } = renderHook(() => useUpdater());
    await waitFor(() => expect(result.current.update).not.toBeNull());
    act(() => result.current.dismiss());
    expect(result.current.dismissed).toBe(true);

    let first!: Promise<void>;
    act(() => {
      first = result.current.checkNow();
      void result.current.checkNow();
    });
    expect(bridge.calls.filter((call) => call.cmd === "plugin:updater|check")).toHaveLength(2);
    await act(async () => {
      answer.resolve({ ...offer, rid: 9, version: "0.5.0" });
      await first;
    });
    expect(result.current.update).toMatchObject({ rid: 9, version: "0.5.0" });
    expect(result.current.dismissed).toBe(false);

    act(() => result.current.dismiss());
    act(() => result.current.reopen());
    expect(result.current.dismissed).toBe(false);
  });
});

describe("useUpdater install", () => {
  it("downloads with a channel, shows its progress, then restarts", async () => {
    const fetches: Array<ReturnType<typeof deferred<unknown>>> = [];
    const download = deferred<unknown>();
    const bridge = installBridge({
      "plugin:updater|check": offer,
      "plugin:__channel__|fetch": () => {
        const next = deferred<unknown>();
        fetches.push(next);
        return next.promise;
      },
      "plugin:updater|download_and_install": () => download.promise,
      "plugin:process|restart": null,
    });
    const { result } = renderHook(() => useUpdater());
    await waitFor(() => expect(result.current.update).not.toBeNull());

    let running!: Promise<void>;
    act(() => {
      running = result.current.install();
    });
    expect(result.current).toMatchObject({ installing: true, error: null });
    await waitFor(() => expect(fetches).toHaveLength(1));
    const sent = bridge.calls.find((call) => call.cmd === "plugin:updater|download_and_install")!;
    expect(sent.args).toEqual({ onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/), rid: 4 });
    const id = Number(String(sent.args.onEvent).split(":")[1]);
    expect(bridge.calls.find((call) => call.cmd === "plugin:__channel__|fetch")!.args).toEqual({ id });

    await act(async () =>
      fetches[0]!.resolve({
        messages: [
          { event: "Started", data: { contentLength: 1000 } },
          { event: "Progress", data: { chunkLength: 300 } },
        ],
        closed: false,
      }),
    );
    expect(result.current.progress).toEqual({ received: 300, total: 1000 });
    await waitFor(() => expect(fetches).toHaveLength(2));
    await act(async () =>
      fetches[1]!.resolve({
        messages: [{ event: "Progress", data: { chunkLength: 700 } }, { event: "Finished" }],
        closed: true,
      }),
    );
    expect(result.current.progress).toEqual({ received: 1000, total: 1000 });
    expect(bridge.calls.some((call) => call.cmd === "plugin:process|restart")).toBe(false);

    await act(async () => {
      download.resolve(null);
      await running;
    });
    expect(bridge.calls.at(-1)).toEqual({ cmd: "plugin:process|restart", args: {} });
    expect(fetches).toHaveLength(2);
    expect(result.current.installing).toBe(true);
  });

  it.each<[string, Record<string, Reply>, string]>([
    [
      "the download",
      { "plugin:updater|download_and_install": reject("the signature does not match the package") },
      "the signature does not match the package",
    ],
    [
      "the restart",
      {
        "plugin:updater|download_and_install": null,
        "plugin:process|restart": reject("the new version could not be started"),
      },
      "the new version could not be started",
    ],
  ])(
    "keeps the update and shows the text when %s fails, and a press downloads again",
    async (_label, replies, text) => {
      const bridge = installBridge({
        "plugin:updater|check": offer,
        "plugin:__channel__|fetch": { messages: [], closed: true },
        ...replies,
      });
      const { result } = renderHook(() => useUpdater());
      await waitFor(() => expect(result.current.update).not.toBeNull());
      await act(() => result.current.install());
      expect(result.current).toMatchObject({ installing: false, error: text, progress: null });
      expect(result.current.update?.rid).toBe(4);

      await act(() => result.current.install());
      expect(bridge.calls.filter((call) => call.cmd === "plugin:updater|download_and_install")).toHaveLength(2);
    },
  );

  it("does nothing without an update, and ignores a second press while installing", async () => {
    const download = deferred<unknown>();
    const bridge = installBridge({
      "plugin:updater|check": checks(null, offer),
      "plugin:updater|download_and_install": () => download.promise,
    });
    const { result } = renderHook(() => useUpdater());
    await settle();
    await act(() => result.current.install());
    expect(bridge.calls.map((call) => call.cmd)).toEqual(["plugin:updater|check"]);

    await act(() => result.current.checkNow());
    act(() => {
      void result.current.install();
      void result.current.install();
    });
    expect(bridge.calls.filter((call) => call.cmd === "plugin:updater|download_and_install")).toHaveLength(1);
  });
});
