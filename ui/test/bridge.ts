// The one thing page tests replace: the view's script message handler. Each test installs a handler that
// answers calls by command name, and reads back exactly what the page posted.
import { vi } from "vitest";

export interface PostedCall {
  cmd: string;
  args: Record<string, unknown>;
}

/** Answers one call: a JSON value (or a promise of one) to resolve with, or a thrown text to reject with. */
export type Responder = (args: Record<string, unknown>) => unknown;

/** A fixed answer, or a responder that computes one from the call's arguments. */
export type Reply = Responder | null | boolean | number | string | object;

export interface FakeBridge {
  calls: PostedCall[];
  /** The raw texts the page posted, in order. */
  posted: string[];
  postMessage: ReturnType<typeof vi.fn>;
}

/** A rejection the way the view delivers it: an Error carrying the native side's text. */
export class BridgeRejection extends Error {}

/**
 * Installs a bridge whose answers come from `responders`, keyed by command name. A responder's return value is
 * sent back as its JSON text; a responder that throws a string (or returns a promise that rejects with one) makes
 * the call reject with that text. A name without a responder is refused the way the native side refuses an
 * unknown command.
 */
export function installBridge(responders: Record<string, Reply> = {}): FakeBridge {
  const calls: PostedCall[] = [];
  const posted: string[] = [];
  const postMessage = vi.fn(async (message: string) => {
    posted.push(message);
    // The call itself: the answer the page's client holds ("held") is its own business.
    const { cmd, args } = JSON.parse(message) as PostedCall;
    const call: PostedCall = { cmd, args };
    calls.push(call);
    if (!(call.cmd in responders)) throw new BridgeRejection(`Command ${call.cmd} not found`);
    const responder = responders[call.cmd];
    let answer: unknown;
    try {
      answer = await (typeof responder === "function" ? responder(call.args) : responder);
    } catch (text) {
      throw new BridgeRejection(String(text));
    }
    return JSON.stringify(answer ?? null);
  });
  window.webkit = { messageHandlers: { quarvel: { postMessage } } };
  return { calls, posted, postMessage };
}
