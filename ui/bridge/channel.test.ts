import { describe, expect, it } from "vitest";
import { installBridge } from "../test/bridge";
import { invoke } from "./invoke";
import { Channel } from "./channel";

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("Channel", () => {
  it("travels as its id text, gets a new id each time, and fetches nothing without a handler", async () => {
    const bridge = installBridge({ "plugin:updater|download": null });
    const a = new Channel();
    const b = new Channel();
    expect(b.id).not.toBe(a.id);
    await invoke("plugin:updater|download", { onEvent: a, rid: 1 });
    expect(bridge.posted).toEqual([
      JSON.stringify({ cmd: "plugin:updater|download", args: { onEvent: `__CHANNEL__:${a.id}`, rid: 1 }, held: "" }),
    ]);
    await flush();
    expect(bridge.calls).toHaveLength(1);
  });

  it("hands each message on in order until the channel closes, and stops when a fetch is refused", async () => {
    const answers: unknown[] = [
      { messages: [1, 2], closed: false },
      { messages: [3], closed: true },
    ];
    const bridge = installBridge({ "plugin:__channel__|fetch": () => answers.shift() });
    const seen: unknown[] = [];
    const channel = new Channel<number>();
    channel.onmessage = (message) => seen.push(message);
    await flush();
    await flush();
    expect(seen).toEqual([1, 2, 3]);
    expect(bridge.calls).toEqual([
      { cmd: "plugin:__channel__|fetch", args: { id: channel.id } },
      { cmd: "plugin:__channel__|fetch", args: { id: channel.id } },
    ]);

    const refused = installBridge({});
    const other = new Channel();
    other.onmessage = () => {};
    await flush();
    expect(refused.calls).toHaveLength(1);
  });
});
