// The frame's own vocabulary: the tabs, the busy action and the constants of refreshing and watching.
import type { CommitGraph } from "../commands/records";

export type { AppTab } from "../frame/frameModel";

export type { BusyAction } from "../explain/catalogue";

/** The open "force push instead?" offer after a push the remote refused because the branch was rewound. */
export interface ForcePushOffer {
  remote: string;
}

export const EMPTY_GRAPH: CommitGraph = { commits: [], edges: [], laneCount: 0, hasMore: false };

/** The first limit of the graph and the step of every further page of history. */
export const HISTORY_PAGE_SIZE = 30;

/** How long the new HEAD commit pulses after a successful action. */
export const HEAD_PULSE_MS = 2_600;

/** The watcher's period. */
export const WATCH_INTERVAL_MS = 1_500;

/** A remote named by an action's data, or the words used when the data names none. */
export function remoteName(value: unknown): string {
  return value === undefined || value === null ? "the remote" : String(value);
}
