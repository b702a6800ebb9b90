// Fake frame services for the action hooks: each one a mock that records its calls in one shared log, so a
// test can check the order of everything a hook did.
import { vi } from "vitest";
import type { ActionKind, ExplanationRecord } from "../commands/explain/catalogue";
import type { CommitGraph, GitResult, RepoInfo } from "../commands/records";
import type { Reply, Responder } from "./bridge";

export const GRAPH: CommitGraph = { laneCount: 1, hasMore: false, commits: [], edges: [] };

export function repoAt(path: string): RepoInfo {
  return { name: path.split("/").pop() ?? path, path, currentBranch: "main" };
}

export function gitResult(overrides: Partial<GitResult> = {}): GitResult {
  return {
    success: true,
    authError: false,
    networkError: false,
    conflict: false,
    nonFastForward: false,
    rawStderr: null,
    data: {},
    command: "git something",
    ...overrides,
  };
}

/** A result as the native side writes it. */
export function wireResult(overrides: Record<string, unknown> = {}) {
  return {
    success: true,
    auth_error: false,
    network_error: false,
    conflict: false,
    non_fast_forward: false,
    raw_stderr: null,
    data: {},
    command: "git something",
    ...overrides,
  };
}

export function fakeServices(log: string[] = []) {
  return {
    log,
    setBusy: vi.fn((busy: string | null) => {
      log.push(`busy ${busy}`);
    }),
    applyResult: vi.fn((kind: ActionKind, result: GitResult) => {
      log.push(`explain ${kind}`);
      return { kind, isError: !result.success, command: result.command } as unknown as ExplanationRecord;
    }),
    refresh: vi.fn(async (path: string) => {
      log.push(`refresh ${path}`);
      return GRAPH;
    }),
    pulseHead: vi.fn((_graph: CommitGraph) => {
      log.push("pulse");
    }),
    recordUndo: vi.fn((action: unknown) => {
      log.push(`record ${JSON.stringify(action)}`);
    }),
    setLastAction: vi.fn((record: ExplanationRecord | null) => {
      log.push(record === null ? "last null" : `last ${(record as unknown as { kind: string }).kind}`);
    }),
    setPausedOp: vi.fn((op: unknown) => {
      log.push(`paused ${JSON.stringify(op)}`);
    }),
    loadPreviewFiles: vi.fn(async (path: string, range: string) => {
      log.push(`preview ${path} ${range}`);
    }),
    setPreviewFiles: vi.fn((files: unknown) => {
      log.push(`previewFiles ${JSON.stringify(files)}`);
    }),
  };
}

/** Responders that also note each command in `log` when it is called, for checking the order of calls. */
export function logged(log: string[], responders: Record<string, unknown>): Record<string, Reply> {
  const out: Record<string, Reply> = {};
  for (const [cmd, reply] of Object.entries(responders)) {
    out[cmd] = (args: Record<string, unknown>) => {
      log.push(`call ${cmd}`);
      return typeof reply === "function" ? (reply as Responder)(args) : reply;
    };
  }
  return out;
}
