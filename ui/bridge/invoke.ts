// The page's one door to the native side. The window's view installs a script message handler named "quarvel";
// posting it the JSON text {"cmd", "args", "held"} gives a promise of the answer's JSON text, or a rejection whose
// message is the native side's error text. `invoke` turns that into a promise of the parsed answer that
// rejects with the error text itself, a plain string, so callers can compare and show it unchanged.
//
// A large answer comes in parts (src/webview/held_answers.h): what is new, and the places of what it shares with
// the last large answer of the same command, which `invoke` keeps and names in "held" when it calls that command
// again. The graph's paging asks for the whole window on each page, so most of each answer then stays home.

/** Arguments of one call: a JSON object whose keys are the command's own argument names. */
export type InvokeArgs = Readonly<Record<string, unknown>>;

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { quarvel?: MessageHandler } };
  }
}

/** The rejection text when the page runs outside the application's window. */
export const NO_BRIDGE_TEXT = "the application's call bridge is not available in this window.";

function findHandler(): MessageHandler | undefined {
  return typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.quarvel;
}

/** The text of a rejection, whatever the bridge rejected with. */
export function rejectionText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  if (reason !== null && typeof reason === "object" && "message" in reason) {
    const message = (reason as { message: unknown }).message;
    if (typeof message === "string") return message;
  }
  return String(reason);
}

/** What starts an answer that comes in parts; no JSON text starts with it. */
const PARTS_MARK = "\u0001";

/** A large answer as the native side kept it: its name and its JSON text. */
interface HeldAnswer {
  readonly id: string;
  readonly text: string;
}

/** Per command, the last large answer: the one its next call names. */
const heldAnswers = new Map<string, HeldAnswer>();

/** The text that says why an answer in parts could not be put together (never expected). */
const BROKEN_PARTS_TEXT = "the answer came in parts that do not fit together.";

function isParts(value: unknown): value is (number | [number, number])[] {
  return (
    Array.isArray(value) &&
    value.every(
      (part) =>
        (typeof part === "number" && Number.isInteger(part) && part >= 0) ||
        (Array.isArray(part) &&
          part.length === 2 &&
          part.every((n) => typeof n === "number" && Number.isInteger(n) && n >= 0)),
    )
  );
}

/**
 * The whole answer of a reply in parts: `U+0001 {"id","length","parts"} LF NEW`, where a part n is the next n units
 * of NEW and a part [at, n] is n units of the held answer from `at`. Throws the broken-parts text when they do not
 * make up an answer of the stated length.
 */
function assemble(reply: string, held: HeldAnswer | undefined): HeldAnswer {
  const headEnd = reply.indexOf("\n");
  let head: unknown;
  try {
    head = JSON.parse(reply.slice(PARTS_MARK.length, headEnd < 0 ? reply.length : headEnd));
  } catch {
    throw BROKEN_PARTS_TEXT;
  }
  if (headEnd < 0 || head === null || typeof head !== "object") throw BROKEN_PARTS_TEXT;
  const { id, length, parts } = head as { id?: unknown; length?: unknown; parts?: unknown };
  if (typeof id !== "string" || typeof length !== "number" || !isParts(parts)) throw BROKEN_PARTS_TEXT;
  const pieces: string[] = [];
  let at = headEnd + 1;
  for (const part of parts) {
    if (typeof part === "number") {
      if (at + part > reply.length) throw BROKEN_PARTS_TEXT;
      pieces.push(reply.slice(at, at + part));
      at += part;
    } else {
      const [from, size] = part;
      if (held === undefined || from + size > held.text.length) throw BROKEN_PARTS_TEXT;
      pieces.push(held.text.slice(from, from + size));
    }
  }
  const text = pieces.join("");
  if (at !== reply.length || text.length !== length) throw BROKEN_PARTS_TEXT;
  return { id, text };
}

/**
 * Calls the named command (an application command, or "plugin:<service>|<command>") with one argument object.
 * Resolves with the parsed JSON answer (null for a command without a value); rejects with the error text.
 */
export function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  const handler = findHandler();
  if (!handler) return Promise.reject(NO_BRIDGE_TEXT);
  // The reply is put together from the answer held when the call went out, whatever arrives meanwhile.
  const held = heldAnswers.get(cmd);
  let message: string;
  try {
    message = JSON.stringify({ cmd, args, held: held?.id ?? "" });
  } catch (error) {
    return Promise.reject(rejectionText(error));
  }
  let pending: Promise<unknown>;
  try {
    pending = Promise.resolve(handler.postMessage(message));
  } catch (error) {
    return Promise.reject(rejectionText(error));
  }
  return pending.then(
    (answer) => {
      if (typeof answer !== "string") return answer as T;
      let text = answer;
      if (answer.startsWith(PARTS_MARK)) {
        const whole = assemble(answer, held);
        heldAnswers.set(cmd, whole);
        text = whole.text;
      }
      try {
        return JSON.parse(text) as T;
      } catch (error) {
        throw rejectionText(error);
      }
    },
    (reason: unknown) => {
      throw rejectionText(reason);
    },
  );
}
