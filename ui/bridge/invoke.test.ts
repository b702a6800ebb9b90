import { describe, expect, it } from "vitest";
import { installBridge } from "../test/bridge";
import { invoke, NO_BRIDGE_TEXT } from "./invoke";

/** A reply in parts, as the native side writes it: U+0001, the head, a line feed, the new text. */
function partsReply(id: string, text: string, parts: (number | [number, number])[], fresh: string): string {
  return `\u0001${JSON.stringify({ id, length: text.length, parts })}\n${fresh}`;
}

/** A handler that answers each posted message with the next reply and records what was posted. */
function replying(...replies: (string | ((posted: string) => string))[]) {
  const posted: string[] = [];
  window.webkit = {
    messageHandlers: {
      quarvel: {
        postMessage: async (message: string) => {
          posted.push(message);
          const reply = replies.shift();
          return typeof reply === "function" ? reply(message) : reply;
        },
      },
    },
  };
  return posted;
}

const heldOf = (message: string) => (JSON.parse(message) as { held: string }).held;

describe("invoke", () => {
  it("posts the command, its arguments and the answer it holds as one JSON text and parses the answer", async () => {
    const bridge = installBridge({ status: [{ path: "a.txt" }] });
    await expect(invoke("status", { repoPath: "/r" })).resolves.toEqual([{ path: "a.txt" }]);
    expect(bridge.posted).toEqual(['{"cmd":"status","args":{"repoPath":"/r"},"held":""}']);
  });

  it("sends an empty argument object when none is given and resolves a null answer as null", async () => {
    const bridge = installBridge({ mark_tour_offered: null });
    await expect(invoke("mark_tour_offered")).resolves.toBeNull();
    expect(bridge.posted).toEqual(['{"cmd":"mark_tour_offered","args":{},"held":""}']);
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

  it("puts an answer in parts together from the one it holds, and names the new one in the next call", async () => {
    const first = JSON.stringify({ commits: ["a", "b"], more: true });
    const second = JSON.stringify({ commits: ["a", "b", "c"], more: false });
    const shared = first.indexOf("]");
    const posted = replying(
      partsReply("g1", first, [first.length], first),
      partsReply("g2", second, [[0, shared], second.length - shared], second.slice(shared)),
      JSON.stringify("small answers come as they are"),
      partsReply("g3", second, [[0, second.length]], ""),
    );
    await expect(invoke("commit_graph", { limit: 2 })).resolves.toEqual({ commits: ["a", "b"], more: true });
    await expect(invoke("commit_graph", { limit: 3 })).resolves.toEqual({ commits: ["a", "b", "c"], more: false });
    // Another command holds answers of its own.
    await expect(invoke("status")).resolves.toBe("small answers come as they are");
    await expect(invoke("commit_graph", { limit: 3 })).resolves.toEqual({ commits: ["a", "b", "c"], more: false });
    expect(posted.map(heldOf)).toEqual(["", "g1", "", "g2"]);
  });

  it("puts each reply together from the answer held when its call went out, whatever arrived meanwhile", async () => {
    const x = "x".repeat(40);
    const base = `[0,"${x}"]`;
    const one = `[1,"${x}"]`;
    const two = `[0,"${x}",2]`;
    const answers: ((reply: string) => void)[] = [];
    const posted: string[] = [];
    window.webkit = {
      messageHandlers: {
        quarvel: {
          postMessage: (message: string) => {
            posted.push(message);
            return new Promise<string>((resolve) => answers.push(resolve));
          },
        },
      },
    };
    const held = invoke("file_hunks");
    answers.shift()!(partsReply("b", base, [base.length], base));
    await held;
    const a = invoke("file_hunks");
    const b = invoke("file_hunks");
    // Both went out holding "b"; the second's reply arrives after the first's, which is then held.
    answers.shift()!(partsReply("one", one, [2, [2, base.length - 2]], "[1"));
    await expect(a).resolves.toEqual([1, x]);
    answers.shift()!(partsReply("two", two, [[0, base.length - 1], 3], ",2]"));
    await expect(b).resolves.toEqual([0, x, 2]);
    const next = invoke("file_hunks");
    answers.shift()!(JSON.stringify(null));
    await next;
    expect(posted.map(heldOf)).toEqual(["", "b", "b", "two"]);
  });

  it("rejects with a plain text a reply whose parts do not fit together", async () => {
    const text = '{"a":1}';
    const broken = [
      ["no head", "\u0001"],
      ["a head that is not JSON", "\u0001{id\n" + text],
      ["a head without parts", `\u0001${JSON.stringify({ id: "x", length: 7 })}\n${text}`],
      ["a part of a held answer when none is held", partsReply("x", text, [[0, 7]], "")],
      ["new text missing", partsReply("x", text, [8], text)],
      ["new text left over", partsReply("x", text, [7], text + " ")],
      ["another length", `\u0001${JSON.stringify({ id: "x", length: 8, parts: [7] })}\n${text}`],
    ] as const;
    for (const [what, reply] of broken) {
      replying(reply);
      const reason = await invoke(`broken ${what}`).catch((r: unknown) => r);
      expect(reason, what).toBe("the answer came in parts that do not fit together.");
    }
    // Nor is a broken reply held: the next call of that command names nothing.
    const posted = replying(partsReply("x", text, [8], text), JSON.stringify(1));
    await invoke("again").catch(() => undefined);
    await invoke("again");
    expect(posted.map(heldOf)).toEqual(["", ""]);
  });
});
