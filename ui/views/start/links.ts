// Web addresses the start screens open in the system browser. They are settings of this build: change them
// here, not in the screens.

/** git's download page, offered when git cannot be run. */
export const GIT_DOWNLOAD_URL = "https://git-scm.com/downloads";

/** The product's home page, linked at the foot of the start screen. */
export const PRODUCT_HOME_URL = "https://quarvel.dev";

/** An address as people read it: without its scheme and without a trailing slash. */
export function displayAddress(url: string): string {
  return url.replace(/^[a-z][a-z0-9+.-]*:\/\//i, "").replace(/\/$/, "");
}
