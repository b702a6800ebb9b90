import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// The queries wait for what they look for; a busy machine (the build check runs beside these tests) can take
// longer than the default second to get there.
configure({ asyncUtilTimeout: 15_000 });

// Tests that run in plain Node (the build check) have no window.
if (typeof window !== "undefined") {
  // jsdom lays nothing out, so nothing scrolls, but it only reports window.scrollTo as not implemented (on
  // the console, for every call): the motion library calls it when it measures an element it animates to
  // or from "auto", to put back the page's scroll position. Doing nothing is what that comes to here, and a
  // passing test's output stays free of errors so that a real one stands out.
  window.scrollTo = () => {};
  afterEach(() => {
    cleanup();
    delete window.webkit;
    window.localStorage.clear();
  });
}
