// The page's only persistent preference. The view's local storage keeps it across restarts; a storage that
// cannot be read or written (a locked-down view) leaves learning mode at its default instead of breaking the page.

export const LEARNING_MODE_KEY = "quarvel:learningMode";

/** Keys written by earlier versions of the page; the first-run offer now lives in the native tour marker. */
export const OBSOLETE_STORAGE_KEYS = ["quarvel:tourOffered", "quarvel:tourOffered:v2"] as const;

/** True when the key is missing, else true exactly when the stored value is "true". */
export function loadLearningMode(): boolean {
  try {
    const stored = window.localStorage.getItem(LEARNING_MODE_KEY);
    return stored === null || stored === "true";
  } catch {
    return true;
  }
}

export function saveLearningMode(enabled: boolean): void {
  try {
    window.localStorage.setItem(LEARNING_MODE_KEY, enabled ? "true" : "false");
  } catch {
    // Nothing to keep it in: the preference lasts for this run only.
  }
}

export function removeObsoleteKeys(): void {
  try {
    for (const key of OBSOLETE_STORAGE_KEYS) window.localStorage.removeItem(key);
  } catch {
    // Storage unavailable: there is nothing old to remove either.
  }
}
