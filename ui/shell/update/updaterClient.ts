// The updater's calls: check the feed for a newer version, then download, verify and install it and start the
// new version. Every failure rejects with the updater's own text, which the page shows unchanged.
import { Channel } from "../../bridge/channel";
import { invoke } from "../../bridge/invoke";

/** The updater's answer to a check that found a newer version. */
export interface UpdateInfo {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: Record<string, unknown>;
}

/** What the download reports on its channel, in order: started, a piece at a time, finished. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** One newer version found by a check, held until it is installed. */
export class PendingUpdate {
  readonly available = true;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;
  readonly rawJson: Record<string, unknown>;
  readonly rid: number;

  constructor(info: UpdateInfo) {
    this.rid = info.rid;
    this.currentVersion = info.currentVersion;
    this.version = info.version;
    this.date = info.date;
    this.body = info.body;
    this.rawJson = info.rawJson;
  }

  /** Downloads the package, checks its signature and installs it; progress goes to onEvent when given. */
  async downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    const channel = new Channel<DownloadEvent>();
    if (onEvent) channel.onmessage = onEvent;
    await invoke("plugin:updater|download_and_install", { onEvent: channel, rid: this.rid });
  }
}

/** Asks the feed for a newer version than the running one: the pending update, or null when there is none. */
export async function checkForUpdate(): Promise<PendingUpdate | null> {
  const info = await invoke<UpdateInfo | null>("plugin:updater|check", {});
  return info === null ? null : new PendingUpdate(info);
}

export { relaunch } from "../../bridge/services";
