// Applying, popping and dropping one stash entry from the stash tab. Each is explained under the entry's
// message and followed by a refresh; none is offered to the undo history and none makes HEAD pulse.
import { useCallback } from "react";
import { gitAction } from "../frame/actionRunner";
import { openOf } from "../frame/frameModel";
import { backendApi } from "../commands/backendApi";
import { withTarget, type GitResult, type StashEntry } from "../commands/records";
import type { FlowServices } from "./flowServices";

export interface StashEntryActions {
  /** Opens the "drop this stash?" confirmation for the entry. */
  requestDropStash: (entry: StashEntry) => void;
  handleApplyStash: (entry: StashEntry) => Promise<void>;
  handlePopStash: (entry: StashEntry) => Promise<void>;
  confirmDropStash: () => Promise<void>;
}

type StashEntryKind = "applyStash" | "popStash" | "dropStash";

export function useStashEntryActions({ store, runner }: Pick<FlowServices, "store" | "runner">): StashEntryActions {
  const { current, dispatch } = store;
  const { run } = runner;

  const runOn = useCallback(
    async (
      kind: StashEntryKind,
      entry: StashEntry,
      command: (path: string, stashRef: string) => Promise<GitResult>,
    ) => {
      const path = current().repo?.path;
      if (path === undefined) return;
      await run(
        gitAction(kind, path, async () => withTarget(await command(path, entry.stashRef), entry.message), {
          pulse: false,
        }),
      );
    },
    [current, run],
  );

  const requestDropStash = useCallback(
    (entry: StashEntry) => dispatch({ type: "open", dialog: { kind: "dropStash", entry } }),
    [dispatch],
  );
  const handleApplyStash = useCallback(
    (entry: StashEntry) => runOn("applyStash", entry, backendApi.applyStash),
    [runOn],
  );
  const handlePopStash = useCallback((entry: StashEntry) => runOn("popStash", entry, backendApi.popStash), [runOn]);
  const confirmDropStash = useCallback(async () => {
    const dialog = openOf(current(), "dropStash");
    if (dialog === null || runner.running()) return;
    // The confirmation closes before the drop runs.
    dispatch({ type: "close", kind: "dropStash" });
    await runOn("dropStash", dialog.entry, backendApi.dropStash);
  }, [current, dispatch, runOn, runner]);

  return { requestDropStash, handleApplyStash, handlePopStash, confirmDropStash };
}
