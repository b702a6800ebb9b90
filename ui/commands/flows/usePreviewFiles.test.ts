import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { installBridge } from "../../test/bridge";
import { deferred } from "../../test/deferred";
import { usePreviewFiles } from "./usePreviewFiles";

const R = "/src/app";

describe("usePreviewFiles", () => {
  it("asks for the range's files and lists them", async () => {
    const bridge = installBridge({ diff_name_status: [{ path: "a.txt", status: "modified" }] });
    const { result } = renderHook(() => usePreviewFiles());
    expect(result.current.previewFiles).toBeNull();
    expect(result.current.previewFilesLoading).toBe(false);
    await act(() => result.current.loadPreviewFiles(R, "HEAD...feature"));
    expect(bridge.calls).toEqual([{ cmd: "diff_name_status", args: { repoPath: R, range: "HEAD...feature" } }]);
    expect(result.current.previewFiles).toEqual([{ path: "a.txt", status: "modified" }]);
    expect(result.current.previewFilesLoading).toBe(false);
  });

  it("keeps only the newest load's answer, even when an earlier one answers later", async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    const answers = [first, second];
    installBridge({ diff_name_status: () => answers.shift()!.promise });
    const { result } = renderHook(() => usePreviewFiles());
    let loads!: Promise<void>[];
    act(() => {
      loads = [result.current.loadPreviewFiles(R, "a..b"), result.current.loadPreviewFiles(R, "c..d")];
    });
    expect(result.current.previewFiles).toBeNull();
    expect(result.current.previewFilesLoading).toBe(true);
    await act(async () => {
      second.resolve([{ path: "new.txt", status: "added" }]);
      await loads[1];
    });
    expect(result.current.previewFiles).toEqual([{ path: "new.txt", status: "added" }]);
    await act(async () => {
      first.resolve([{ path: "old.txt", status: "deleted" }]);
      await loads[0];
    });
    expect(result.current.previewFiles).toEqual([{ path: "new.txt", status: "added" }]);
    expect(result.current.previewFilesLoading).toBe(false);
  });

  it("lists no files when the load is rejected, and stops loading", async () => {
    installBridge({
      diff_name_status: () => {
        throw "fatal: bad revision 'nope...HEAD'";
      },
    });
    const { result } = renderHook(() => usePreviewFiles());
    await act(() => result.current.loadPreviewFiles(R, "nope...HEAD"));
    expect(result.current.previewFiles).toEqual([]);
    expect(result.current.previewFilesLoading).toBe(false);
  });

  it("does not cancel a load under way when the list is cleared", async () => {
    const answer = deferred<unknown>();
    installBridge({ diff_name_status: () => answer.promise });
    const { result } = renderHook(() => usePreviewFiles());
    let load!: Promise<void>;
    act(() => {
      load = result.current.loadPreviewFiles(R, "a..b");
    });
    act(() => result.current.setPreviewFiles(null));
    expect(result.current.previewFilesLoading).toBe(true);
    await act(async () => {
      answer.resolve([{ path: "late.txt", status: "modified" }]);
      await load;
    });
    expect(result.current.previewFiles).toEqual([{ path: "late.txt", status: "modified" }]);
  });
});
