// The page's one door to the native side. The window's view installs a script message handler named "quarvel";
// posting it the JSON text {"cmd", "args"} gives a promise of the answer's JSON text, or a rejection whose
// message is the native side's error text. `invoke` turns that into a promise of the parsed answer that
// rejects with the error text itself, a plain string, so callers can compare and show it unchanged.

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

/**
 * Calls the named command (an application command, or "plugin:<service>|<command>") with one argument object.
 * Resolves with the parsed JSON answer (null for a command without a value); rejects with the error text.
 */
export function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  const handler = findHandler();
  if (!handler) return Promise.reject(NO_BRIDGE_TEXT);
  let message: string;
  try {
    message = JSON.stringify({ cmd, args });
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
      try {
        return JSON.parse(answer) as T;
      } catch (error) {
        throw rejectionText(error);
      }
    },
    (reason: unknown) => {
      throw rejectionText(reason);
    },
  );
}
