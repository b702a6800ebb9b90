// Applying, popping and dropping one stash entry from the stash tab. Each is explained under the entry's
// message and followed by a refresh; none is offered to the undo history and none makes HEAD pulse.
import { useCallback, useState } from "react";
import { backendApi } from "../backendApi";
import { useIsOpenRepo } from "../openRepoGuard";
import { withTarget, type GitResult, type StashEntry } from "../records";
import type { FrameServices } from "./frameServices";

export type StashEntryActionInputs = Pick<FrameServices, "repo" | "setBusy" | "applyResult" | "refresh">;

export interface StashEntryActions {
  /** The entry waiting for the "drop this stash?" confirmation. */
  dropStashTarget: StashEntry | null;
  setDropStashTarget: (entry: StashEntry | null) => void;
  handleApplyStash: (entry: StashEntry) => Promise<void>;
  handlePopStash: (entry: StashEntry) => Promise<void>;
  confirmDropStash: () => Promise<void>;
}

type StashEntryKind = "applyStash" | "popStash" | "dropStash";

export function useStashEntryActions({
  repo,
  setBusy,
  applyResult,
  refresh,
}: StashEntryActionInputs): StashEntryActions {
  const [dropStashTarget, setDropStashTarget] = useState<StashEntry | null>(null);
  const isOpen = useIsOpenRepo(repo);

  const run = useCallback(
    async (
      kind: StashEntryKind,
      entry: StashEntry,
      command: (path: string, stashRef: string) => Promise<GitResult>,
    ) => {
      if (repo === null) return;
      const path = repo.path;
      setBusy(kind);
      try {
        const result = await command(path, entry.stashRef);
        if (!isOpen(path)) return;
        applyResult(kind, withTarget(result, entry.message));
        await refresh(path);
      } finally {
        setBusy(null);
      }
    },
    [repo, setBusy, applyResult, refresh, isOpen],
  );

  const handleApplyStash = useCallback((entry: StashEntry) => run("applyStash", entry, backendApi.applyStash), [run]);
  const handlePopStash = useCallback((entry: StashEntry) => run("popStash", entry, backendApi.popStash), [run]);

  const confirmDropStash = useCallback(async () => {
    if (repo === null || dropStashTarget === null) return;
    const entry = dropStashTarget;
    // The confirmation closes before the drop runs.
    setDropStashTarget(null);
    await run("dropStash", entry, backendApi.dropStash);
  }, [repo, dropStashTarget, run]);

  return { dropStashTarget, setDropStashTarget, handleApplyStash, handlePopStash, confirmDropStash };
}
