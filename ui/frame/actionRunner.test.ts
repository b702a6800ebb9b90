import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { deferred } from "../test/deferred";
import { frameMocks, useTestFrame } from "../test/frameHarness";
import { gitResult, repoAt } from "../test/frameServices";
import { gitAction } from "./actionRunner";

const R = "/src/app";

function setup(log: string[]) {
  const mocks = frameMocks(log);
  const hook = renderHook(() => useTestFrame(log, mocks, repoAt(R)));
  return { hook, mocks, frame: () => hook.result.current };
}

describe("the action runner", () => {
  it("runs one action at a time: a start while one runs is ignored", async () => {
    const log: string[] = [];
    const { frame } = setup(log);
    const answer = deferred<ReturnType<typeof gitResult>>();
    let sent = 0;
    const spec = gitAction("commit", R, () => {
      sent++;
      return answer.promise;
    });
    let first!: Promise<void>;
    act(() => {
      first = frame().runner.run(spec);
    });
    await act(() => frame().runner.run(spec));
    await act(() => frame().runner.run(gitAction("push", R, async () => gitResult())));
    expect(frame().runner.running()).toBe(true);
    await act(async () => {
      answer.resolve(gitResult());
      await first;
    });
    expect(sent).toBe(1);
    expect(log).toEqual(["busy commit", "explain commit", `refresh ${R}`, "pulse", "busy null"]);
    expect(frame().runner.running()).toBe(false);
  });

  it.each([
    ["explains it there too", true, ["busy commit", "enter /src/other", "explain commit failed", "busy null"]],
    ["drops it", false, ["busy commit", "enter /src/other", "busy null"]],
  ] as const)("with a rejection for a repository no longer open, %s", async (_name, elsewhere, expected) => {
    const log: string[] = [];
    const { frame } = setup(log);
    const answer = deferred<ReturnType<typeof gitResult>>();
    let running!: Promise<void>;
    act(() => {
      running = frame().runner.run(gitAction("commit", R, () => answer.promise, { explainElsewhere: elsewhere }));
    });
    act(() => frame().store.dispatch({ type: "enter", repo: repoAt("/src/other") }));
    await act(async () => {
      answer.reject("failed to run git");
      await running;
    });
    expect(log).toEqual(expected);
  });

  it("stops after settle when asked, and leaves out refresh or pulse when told", async () => {
    const log: string[] = [];
    const { frame } = setup(log);
    await act(() => frame().runner.run(gitAction("commit", R, async () => gitResult(), { settle: () => "stop" })));
    await act(() => frame().runner.run(gitAction("stash", R, async () => gitResult(), { pulse: false })));
    await act(() => frame().runner.run(gitAction("push", R, async () => gitResult(), { refresh: false })));
    expect(log).toEqual([
      "busy commit",
      "explain commit",
      "busy null",
      "busy stash",
      "explain stash",
      `refresh ${R}`,
      "busy null",
      "busy push",
      "explain push",
      "busy null",
    ]);
  });

  it("hands a view's change on only while its repository is open", async () => {
    const log: string[] = [];
    const { frame } = setup(log);
    const after: string[] = [];
    await act(() =>
      frame().runner.forView(R)(
        async () => "answer",
        (answer) => void after.push(answer),
      ),
    );
    await act(() =>
      frame().runner.forView("/src/gone")(
        async () => "late",
        (answer) => void after.push(answer),
      ),
    );
    expect(after).toEqual(["answer"]);
    await expect(
      frame().runner.forView(R)(
        () => Promise.reject("refused"),
        () => {},
      ),
    ).rejects.toBe("refused");
  });
});
