import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { installBridge } from "../test/bridge";
import { deferred } from "../test/deferred";
import { repoAt } from "../test/frameServices";
import { INITIAL_FRAME } from "../frame/frameModel";
import { useFrameModel } from "../frame/useFrameModel";
import { usePreviewFiles } from "./usePreviewFiles";

const R = "/src/app";

function setup() {
  return renderHook(() => {
    const store = useFrameModel({ ...INITIAL_FRAME, repo: repoAt(R), session: 1 });
    return { store, load: usePreviewFiles(store) };
  });
}

describe("usePreviewFiles", () => {
  it("asks for the range's files and lists them", async () => {
    const bridge = installBridge({ diff_name_status: [{ status: "M", path: "a.txt" }] });
    const hook = setup();
    await act(() => hook.result.current.load(R, "HEAD...dev"));
    expect(bridge.calls).toEqual([{ cmd: "diff_name_status", args: { repoPath: R, range: "HEAD...dev" } }]);
    expect(hook.result.current.store.model.preview).toMatchObject({
      files: [{ status: "M", path: "a.txt" }],
      loading: false,
    });
  });

  it("keeps only the newest load's answer, and nothing once the dialog was closed", async () => {
    const first = deferred<unknown>();
    let calls = 0;
    installBridge({ diff_name_status: () => (++calls === 1 ? first.promise : [{ status: "A", path: "new.txt" }]) });
    const hook = setup();
    let slow!: Promise<void>;
    act(() => {
      slow = hook.result.current.load(R, "HEAD...old");
    });
    await act(() => hook.result.current.load(R, "HEAD...new"));
    await act(async () => {
      first.resolve([{ status: "D", path: "old.txt" }]);
      await slow;
    });
    expect(hook.result.current.store.model.preview.files).toEqual([{ status: "A", path: "new.txt" }]);

    const late = deferred<unknown>();
    installBridge({ diff_name_status: () => late.promise });
    let pending!: Promise<void>;
    act(() => {
      pending = hook.result.current.load(R, "HEAD...x");
    });
    act(() => hook.result.current.store.dispatch({ type: "close" }));
    await act(async () => {
      late.resolve([{ status: "M", path: "x.txt" }]);
      await pending;
    });
    expect(hook.result.current.store.model.preview).toMatchObject({ files: null, loading: false });
  });

  it("lists no files when the load is rejected, and stops loading", async () => {
    installBridge({
      diff_name_status: () => {
        throw "fatal: bad range";
      },
    });
    const hook = setup();
    await act(() => hook.result.current.load(R, "HEAD...nope"));
    expect(hook.result.current.store.model.preview).toMatchObject({ files: [], loading: false });
  });
});
