// The native services the page uses, each one call of the form "plugin:<service>|<command>". The window's
// capability decides which calls pass; a refused call rejects with the native side's text unchanged.
import { invoke } from "./invoke";

/** Options of the native open dialog; the page only ever picks one folder. */
export interface FolderDialogOptions {
  title: string;
  defaultPath?: string;
}

/** Opens the native folder picker for one folder. Resolves with the dialog's answer as it comes. */
export function openFolderDialog(options: FolderDialogOptions): Promise<unknown> {
  return invoke("plugin:dialog|open", { options: { ...options, directory: true, multiple: false } });
}

/** Opens a web address with the system's default handler. */
export async function openUrl(url: string): Promise<void> {
  await invoke("plugin:opener|open_url", { url });
}

/** Opens a file or folder with the system's default program. */
export async function openPath(path: string): Promise<void> {
  await invoke("plugin:opener|open_path", { path });
}

/** Joins path segments the way the native platform does. */
export function joinPath(...paths: string[]): Promise<string> {
  return invoke<string>("plugin:path|join", { paths });
}

/** The running application's version text, such as "0.3.2". */
export function getAppVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

/** Starts a new instance of the program and ends this one. */
export async function relaunch(): Promise<void> {
  await invoke("plugin:process|restart");
}
