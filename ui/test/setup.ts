import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// The queries wait for what they look for; a busy machine (the build check runs beside these tests) can take
// longer than the default second to get there.
configure({ asyncUtilTimeout: 15_000 });

// Tests that run in plain Node (the build check) have no window.
if (typeof window !== "undefined") {
  afterEach(() => {
    cleanup();
    delete window.webkit;
    window.localStorage.clear();
  });
}
