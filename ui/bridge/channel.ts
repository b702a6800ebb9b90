// The framework's channel: how a native service streams messages to the page while one of its calls runs (the
// updater's download progress). A channel goes into a call's arguments as the text "__CHANNEL__:<id>"; once a
// handler is attached the page collects what was sent with "plugin:__channel__|fetch", which answers
// { messages, closed } as soon as there is something, until the sender closes the channel. Without a handler
// nothing is fetched and the messages are simply dropped.
import { invoke } from "./invoke";

export const CHANNEL_FETCH = "plugin:__channel__|fetch";

interface FetchAnswer {
  messages?: unknown[];
  closed?: boolean;
}

// Ids only need to be unique among this page's open channels.
let lastChannelId = 0;

export class Channel<T = unknown> {
  readonly id: number;
  #handler: ((message: T) => void) | null = null;
  #fetching = false;

  constructor() {
    this.id = ++lastChannelId;
  }

  /** The handler of each message, in order; attaching the first one starts collecting them. */
  set onmessage(handler: (message: T) => void) {
    this.#handler = handler;
    if (!this.#fetching) {
      this.#fetching = true;
      void this.#collect();
    }
  }

  async #collect() {
    for (;;) {
      let answer: FetchAnswer | null;
      try {
        answer = await invoke<FetchAnswer | null>(CHANNEL_FETCH, { id: this.id });
      } catch {
        return;
      }
      for (const message of answer?.messages ?? []) this.#handler?.(message as T);
      if (!answer || answer.closed) return;
    }
  }

  /** How the channel travels in a call's arguments. */
  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}
