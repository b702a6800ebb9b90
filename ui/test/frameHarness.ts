// The frame model and the action runner as the hooks get them from the frame, with the refresh, the pulse and
// the undo record replaced by mocks. Everything they and the model's actions do goes into one log, so a test can
// check the order of what a hook did.
import { useCallback, useMemo } from "react";
import { vi } from "vitest";
import type { CommitGraph, RepoInfo } from "../commands/records";
import { useActionRunner } from "../frame/actionRunner";
import { INITIAL_FRAME, type FrameAction } from "../frame/frameModel";
import { useFrameModel, type FrameStore } from "../frame/useFrameModel";
import { GRAPH } from "./frameServices";

export function describeAction(action: FrameAction): string | null {
  switch (action.type) {
    case "busy":
      return `busy ${action.busy}`;
    case "explain":
      return action.record === null
        ? "last null"
        : `explain ${action.record.kind}${action.record.isError ? " failed" : ""}`;
    case "open":
      return action.dialog.kind === "paused"
        ? `paused ${JSON.stringify(action.dialog.op)}`
        : `open ${action.dialog.kind}`;
    case "close":
      return `close ${action.kind ?? "all"}`;
    case "enter":
      return `enter ${action.repo.path}`;
    default:
      return null;
  }
}

export function frameMocks(log: string[]) {
  return {
    refresh: vi.fn(async (path: string): Promise<CommitGraph | null> => {
      log.push(`refresh ${path}`);
      return GRAPH;
    }),
    pulseHead: vi.fn((_graph: CommitGraph) => {
      log.push("pulse");
    }),
    recordUndo: vi.fn((action: unknown) => {
      log.push(`record ${JSON.stringify(action)}`);
    }),
    loadPreviewFiles: vi.fn(async (path: string, range: string) => {
      log.push(`preview ${path} ${range}`);
    }),
  };
}

export type FrameMocks = ReturnType<typeof frameMocks>;

/** A frame with `repo` open; every model action that the log shows is noted as it is dispatched. */
export function useTestFrame(log: string[], mocks: FrameMocks, repo: RepoInfo | null) {
  const inner = useFrameModel({ ...INITIAL_FRAME, repo, session: 1 });
  const innerDispatch = inner.dispatch;
  const dispatch = useCallback(
    (action: FrameAction) => {
      const line = describeAction(action);
      if (line !== null) log.push(line);
      innerDispatch(action);
    },
    [log, innerDispatch],
  );
  const store: FrameStore = useMemo(() => ({ ...inner, dispatch }), [inner, dispatch]);
  const runner = useActionRunner({
    store,
    refresh: mocks.refresh,
    pulseHead: mocks.pulseHead,
    recordUndo: mocks.recordUndo,
  });
  return { store, runner, loadPreviewFiles: mocks.loadPreviewFiles };
}
