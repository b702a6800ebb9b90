import { describe, expect, it } from "vitest";
import { nextIndex, indexGraph } from "./graphModel";
import { pagedHistory, windowOf } from "./testGraphs";
import { compareAnswers, type GraphTransitions } from "./useGraphTransitions";

describe("the transitions of a page of history", () => {
  const full = pagedHistory();
  const earlier: GraphTransitions = {
    arriving: null,
    leavingRows: [],
    leavingEdges: [],
    chipShifts: new Map(),
    rowMoves: new Map(),
    generation: 4,
  };

  it.each([
    ["the second page", 30, 60],
    ["a page that brings HEAD's older ancestors", 90, 120],
    ["the last page", 150, full.length],
    ["the same window answered again", 60, 60],
  ])("after %s are what comparing the whole answers finds: only the new rows arrive", (_, from, to) => {
    const before = windowOf(full, from);
    const seen = { graph: before, index: indexGraph(before), transitions: earlier };
    const graph = windowOf(full, to);
    const { index, grew } = nextIndex(graph, seen.index);
    expect(grew).toBe(true);

    const shortcut = compareAnswers(seen, { graph, index, grewFrom: seen.index });
    expect(shortcut).toEqual(compareAnswers(seen, { graph, index, grewFrom: null }));
    expect([...shortcut.arriving!]).toEqual(full.slice(from, to).map((c) => c.hash));
    expect(shortcut.generation).toBe(5);
  });
});
