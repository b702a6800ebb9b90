import { describe, expect, it } from "vitest";
import { demoGraph } from "./demoGraph";
import {
  ancestry,
  buildActionContext,
  edgeJitter,
  edgePath,
  edgeWithin,
  edgesInRows,
  graphGeometry,
  highlightSet,
  indexGraph,
  indexGraphAfter,
  edgesComingIn,
  isActionable,
  laneColor,
  legendLabels,
  refLabel,
} from "./graphModel";
import { A, B, C, D, F, M, U, branchAndMerge, commit, graphOf, straight, answerSequences } from "./testGraphs";

describe("geometry", () => {
  it("stacks the rows: 60 pixels each and 60 more, never under 120", () => {
    expect([7, 1, 0].map((rows) => graphGeometry(3, rows, 1200).height)).toEqual([480, 120, 120]);
  });

  // The canvas is the view's width; the lanes take what they need up to their cap and the text column the rest.
  it.each([
    [
      "a few lanes in a wide view: the text takes the rest",
      3,
      1200,
      { laneAreaWidth: 120, textX: 140, textWidth: 1052 },
    ],
    ["no lanes at all", 0, 500, { laneAreaWidth: 24, textX: 44, textWidth: 448 }],
    ["68 lanes in 1,200 pixels: capped at 45 %", 68, 1200, { laneAreaWidth: 540, textX: 560, textWidth: 632 }],
    ["68 lanes in 760 pixels: the text keeps 392", 68, 760, { laneAreaWidth: 340, textX: 360, textWidth: 392 }],
    ["68 lanes in 2,500 pixels", 68, 2500, { laneAreaWidth: 1125, textX: 1145, textWidth: 1347 }],
    ["300 lanes in a narrow view: three lanes stay", 300, 400, { laneAreaWidth: 120, textX: 140, textWidth: 252 }],
  ])("%s", (_, lanes, viewWidth, expected) => {
    const geometry = graphGeometry(lanes, 10, viewWidth);
    expect(geometry).toMatchObject({ ...expected, width: viewWidth, lanesWidth: 24 + lanes * 32 });
    expect(geometry.textX + geometry.textWidth + 8).toBe(viewWidth);
  });

  it("cycles the eight lane colours", () => {
    expect([0, 7, 8, 13].map(laneColor)).toEqual(["var(--lane-1)", "var(--lane-8)", "var(--lane-1)", "var(--lane-6)"]);
  });
});

describe("edges", () => {
  it.each([
    ["", 0.261],
    ["a", 0.22],
    ["f4a9c21->8e21bd4", 0.816],
  ])("jitter of %j is %d (FNV-1a)", (text, expected) => {
    expect(edgeJitter(text)).toBe(expected);
  });

  it("bends a same-lane edge with a quadratic and a cross-lane edge with a cubic, child to parent", () => {
    expect(edgePath(demoGraph.edges[0]!)).toBe("M 24 30 Q 26.844 60 24 90");
    expect(edgePath({ from: "M", to: "F", fromLane: 0, fromRow: 0, toLane: 1, toRow: 1 })).toBe(
      "M 24 30 C 25.7775 60, 54.2225 60, 56 90",
    );
  });

  it("keys edges uniquely, colours them by the child's lane and draws them dotted from an unpushed child", () => {
    const index = indexGraph(branchAndMerge());
    expect(index.edges.map((e) => [e.key, e.color, e.solid])).toEqual([
      [`${D}->${M}`, "var(--lane-1)", false],
      [`${M}->${C}`, "var(--lane-1)", false],
      [`${M}->${F}`, "var(--lane-1)", false],
      [`${F}->${B}`, "var(--lane-2)", true],
      [`${U}->${B}`, "var(--lane-3)", true],
      [`${C}->${B}`, "var(--lane-1)", true],
      [`${B}->${A}`, "var(--lane-1)", true],
    ]);
  });
});

describe("refs and legend", () => {
  it.each([
    ["HEAD", { label: "HEAD (detached)", head: true }],
    ["HEAD -> main", { label: "main", head: true }],
    ["HEAD -> feature/x", { label: "feature/x", head: true }],
    ["origin/main", { label: "origin/main", head: false }],
    ["tag: v1.0", { label: "tag: v1.0", head: false }],
    ["origin/HEAD", { label: "origin/HEAD", head: false }],
  ])("%j is labelled %j", (ref, expected) => {
    expect(refLabel(ref)).toEqual(expected);
  });

  it("lists each label once, coloured by the first commit that carries it", () => {
    const labels = legendLabels([
      commit("1", 0, [], { refs: ["HEAD -> main", "origin/main"], lane: 2 }),
      commit("2", 1, [], { refs: ["origin/main", "main", "tag: v1"], lane: 5 }),
    ]);
    expect(labels).toEqual([
      { label: "main", head: true, color: "var(--lane-3)" },
      { label: "origin/main", head: false, color: "var(--lane-3)" },
      { label: "tag: v1", head: false, color: "var(--lane-6)" },
    ]);
  });
});

describe("ancestry and highlight", () => {
  const graph = branchAndMerge();
  const index = indexGraph(graph);

  it("finds HEAD and its ancestors, a parent beyond the window included", () => {
    expect(index.headHash).toBe(M);
    expect([...ancestry(index, M)].sort()).toEqual([A, B, C, F, M].sort());
    const cut = indexGraph({ ...graph, commits: graph.commits.slice(0, 3) });
    expect([...ancestry(cut, F)].sort()).toEqual([B, F].sort());
    expect(ancestry(index, null).size).toBe(0);
  });

  it("lights a commit, its ancestors and its descendants, and nothing without a focus", () => {
    expect([...highlightSet(index, F)!].sort()).toEqual([A, B, D, F, M].sort());
    expect([...highlightSet(index, B)!].sort()).toEqual([A, B, C, D, F, M, U].sort());
    expect([...highlightSet(index, U)!].sort()).toEqual([A, B, U].sort());
    expect(highlightSet(index, null)).toBeNull();
  });

  it("offers actions only on earlier ancestors of HEAD", () => {
    const headAncestry = ancestry(index, index.headHash);
    const offered = graph.commits.filter((c) => isActionable(index, headAncestry, c.hash)).map((c) => c.hash);
    expect(offered).toEqual([F, C, B, A]);

    const noHead = indexGraph(straight(4, {}));
    noHead.headHash = null;
    expect(isActionable(noHead, new Set(), straight(4).commits[2]!.hash)).toBe(false);
  });
});

describe("action context", () => {
  it("counts the loaded commits HEAD reaches and the target does not, across a merge", () => {
    const graph = branchAndMerge();
    const index = indexGraph(graph);
    const headAncestry = ancestry(index, index.headHash);

    const toB = buildActionContext(graph, index, headAncestry, B)!;
    expect(toB).toEqual({
      target: { hash: B, message: `subject of ${B}` },
      head: { hash: M, message: `subject of ${M}` },
      commits: 3,
      affected: [M, F, C].map((hash) => ({ hash, message: `subject of ${hash}` })),
      affectedMore: 0,
    });
    expect(buildActionContext(graph, index, headAncestry, F)!.affected.map((c) => c.hash)).toEqual([M, C]);
  });

  it.each([
    [3, 3, [0, 1, 2], 0],
    [8, 8, [0, 1, 2, 3, 4], 3],
  ])("on a straight history, the commit at row %i moves past %i commits", (row, count, listed, more) => {
    const graph = straight(12);
    const index = indexGraph(graph);
    const context = buildActionContext(graph, index, ancestry(index, index.headHash), graph.commits[row]!.hash)!;
    expect(context.commits).toBe(count);
    expect(context.affected.map((c) => c.hash)).toEqual(listed.map((r) => graph.commits[r]!.hash));
    expect(context.affectedMore).toBe(more);
  });

  it("builds nothing without a HEAD in the window", () => {
    const graph = straight(4);
    graph.commits[0]!.refs = [];
    const index = indexGraph(graph);
    expect(buildActionContext(graph, index, ancestry(index, index.headHash), graph.commits[2]!.hash)).toBeNull();
  });
});

describe("edges in a range of rows", () => {
  // A line of 100 commits, and one long edge from the top to the bottom across every band of rows.
  const line = straight(100);
  const long = { ...line, edges: [...line.edges, { ...line.edges[0]!, toRow: 99, to: line.commits[99]!.hash }] };
  const index = indexGraph(long);
  const rowsOf = (first: number, last: number) =>
    edgesInRows(index, first, last).map((edge) => [edge.fromRow, edge.toRow]);

  it.each([
    [
      "the first rows",
      0,
      2,
      [
        [0, 1],
        [1, 2],
        [2, 3],
        [0, 99],
      ],
    ],
    [
      "rows deep down, crossed by the long edge",
      50,
      51,
      [
        [0, 99],
        [49, 50],
        [50, 51],
        [51, 52],
      ],
    ],
    [
      "a range on a band's edge",
      39,
      40,
      [
        [0, 99],
        [38, 39],
        [39, 40],
        [40, 41],
      ],
    ],
    ["rows past the end", 150, 200, []],
    ["rows before the start", -40, -1, []],
  ])("finds each edge crossing %s once, in edge order", (_, first, last, expected) => {
    expect(rowsOf(first, last).sort((a, b) => a[0]! - b[0]! || a[1]! - b[1]!)).toEqual(
      [...expected].sort((a, b) => a[0]! - b[0]! || a[1]! - b[1]!),
    );
    const found = edgesInRows(index, first, last);
    expect(found.map((edge) => index.edges.indexOf(edge))).toEqual(
      found.map((edge) => index.edges.indexOf(edge)).sort((a, b) => a - b),
    );
  });
});

describe("edges in a part of the canvas", () => {
  // Lanes 0, 5 and 40: an edge within lane 0, one from lane 5 down to lane 0, one within lane 40 (x 1304).
  const graph = graphOf([
    commit("1".repeat(40), 0, ["2".repeat(40)], { lane: 40 }),
    commit("3".repeat(40), 1, ["4".repeat(40)], { lane: 5 }),
    commit("5".repeat(40), 2, ["4".repeat(40)]),
    commit("2".repeat(40), 3, [], { lane: 40 }),
    commit("4".repeat(40), 4, []),
  ]);
  const index = indexGraph(graph);
  const lanesOf = (left: number, right: number) =>
    edgesInRows(index, 0, 4, left, right).map((edge) => [
      graph.commits[edge.fromRow]!.lane,
      graph.commits[edge.toRow]!.lane,
    ]);

  it.each([
    [
      "the whole width",
      -Infinity,
      Infinity,
      [
        [40, 40],
        [5, 0],
        [0, 0],
      ],
    ],
    [
      "the first columns",
      -320,
      320,
      [
        [5, 0],
        [0, 0],
      ],
    ],
    ["lane 5's column only", 180, 190, [[5, 0]]],
    ["a stroke's width beyond lane 5", 194, 400, [[5, 0]]],
    ["between the lanes", 200, 1280, []],
    ["lane 40's column", 1300, 1600, [[40, 40]]],
  ])("finds the edges reaching into %s", (_, left, right, expected) => {
    expect(lanesOf(left, right)).toEqual(expected);
  });
});

describe("the drawn part of an edge", () => {
  /** The point of a path text's curve at parameter t (a quadratic or a cubic, as edgePath writes them). */
  function curveAt(d: string, t: number): [number, number] {
    const n = d.match(/-?\d+(\.\d+)?/g)!.map(Number);
    const points = Array.from({ length: n.length / 2 }, (_, i) => [n[2 * i]!, n[2 * i + 1]!] as const);
    let level = points.map((p) => [...p] as [number, number]);
    while (level.length > 1)
      level = level
        .slice(1)
        .map((p, i) => [level[i]![0] + (p[0] - level[i]![0]) * t, level[i]![1] + (p[1] - level[i]![1]) * t]);
    return level[0]!;
  }
  /** The x where the curve of `d` reaches height y, by dense sampling. */
  function xAtHeight(d: string, y: number): number {
    let best: [number, number] = curveAt(d, 0);
    for (let i = 1; i <= 20000; i++) {
      const p = curveAt(d, i / 20000);
      if (Math.abs(p[1] - y) < Math.abs(best[1] - y)) best = p;
    }
    return best[0];
  }
  // Row 0 to row 2,000, within lane 3 and from lane 3 to lane 0.
  const graph = graphOf([
    commit("1".repeat(40), 0, ["3".repeat(40)], { lane: 3 }),
    commit("2".repeat(40), 1, ["4".repeat(40)], { lane: 3 }),
    commit("3".repeat(40), 2000, [], { lane: 3 }),
    commit("4".repeat(40), 2001, []),
  ]);
  const [straightDown, across] = indexGraph(graph).edges;

  it("is the whole edge when the edge lies within the heights", () => {
    expect(edgeWithin(straightDown!, 0, 200_000)).toMatchObject({ d: straightDown!.d, dashOffset: 0 });
  });

  it.each([
    ["within one lane", 0],
    ["across lanes", 1],
  ])("cuts a long edge %s at the heights, on its own curve, dots in step", (_, which) => {
    const edge = [straightDown, across][which]!;
    const shape = edgeWithin(edge, 60_000, 66_000);
    const [startX, startY] = curveAt(shape.d, 0);
    const [endX, endY] = curveAt(shape.d, 1);
    expect(startY).toBeCloseTo(60_000, 1);
    expect(endY).toBeCloseTo(66_000, 1);
    expect(startX).toBeCloseTo(xAtHeight(edge.d, 60_000), 1);
    expect(endX).toBeCloseTo(xAtHeight(edge.d, 66_000), 1);
    expect(curveAt(shape.d, 0.5)[0]).toBeCloseTo(xAtHeight(edge.d, curveAt(shape.d, 0.5)[1]), 1);
    // The cut starts where the dots of the whole edge stand: its offset is the length cut away, in periods of 8.5.
    expect(shape.dashOffset).toBeGreaterThanOrEqual(0);
    expect(shape.dashOffset).toBeLessThan(8.5);
    if (which === 0) expect(shape.dashOffset).toBeCloseTo((60_000 - (30 + 0 * 60)) % 8.5, 1);
    // The box the glow is blurred in holds the cut and no more of the edge.
    const [left, top, right, bottom] = shape.box;
    expect([top, bottom]).toEqual([expect.closeTo(60_000, 1), expect.closeTo(66_000, 1)]);
    for (const t of [0, 0.25, 0.5, 0.75, 1]) {
      const [x] = curveAt(shape.d, t);
      expect(x).toBeGreaterThanOrEqual(left - 1e-3);
      expect(x).toBeLessThanOrEqual(right + 1e-3);
    }
    // Only one end cut: the other stays where it was.
    expect(curveAt(edgeWithin(edge, 0, 66_000).d, 0)).toEqual(curveAt(edge.d, 0));
    expect(curveAt(edgeWithin(edge, 60_000, 200_000).d, 1)[1]).toBeCloseTo(curveAt(edge.d, 1)[1], 3);
  });
});

describe("the index of the next answer", () => {
  const [X, Y, W, Z] = ["x", "y", "w", "z"].map((letter) => letter.repeat(40)) as [string, string, string, string];
  const merged = branchAndMerge();
  const moved = graphOf(merged.commits.map((c) => (c.hash === F ? { ...c, lane: 2 } : c)));
  const pushed = graphOf(merged.commits.map((c) => (c.hash === D ? { ...c, onRemote: true } : c)));
  const twice = (graph: typeof merged) =>
    graphOf(graph.commits.map((c) => (c.hash === C ? { ...c, parents: [B, B] } : c)));
  const withRef = (graph: typeof merged, ref: string) =>
    graphOf(graph.commits.map((c) => (c.row === 0 ? { ...c, refs: [...c.refs, ref] } : c)));
  const mergedKeys = merged.edges.map((e) => `${e.from}->${e.to}`);
  const straightKeys = (count: number) => straight(count).edges.map((e) => `${e.from}->${e.to}`);

  it.each([
    ["a page of 30 more", straight(30), straight(60), straightKeys(30)],
    [
      "a page of 30 more under rows whose dates moved on",
      straight(30),
      graphOf(straight(60).commits.map((c) => ({ ...c, date: "a year ago" }))),
      straightKeys(30),
    ],
    ["a page of 30 more whose top row has a new ref", straight(30), withRef(straight(60), "v1"), straightKeys(30)],
    [
      "another lane for a commit",
      merged,
      moved,
      [`${D}->${M}`, `${M}->${C}`, `${U}->${B}`, `${C}->${B}`, `${B}->${A}`],
    ],
    [
      "a child pushed since",
      merged,
      pushed,
      [`${M}->${C}`, `${M}->${F}`, `${F}->${B}`, `${U}->${B}`, `${C}->${B}`, `${B}->${A}`],
    ],
    [
      "an edge ahead of the others",
      graphOf(merged.commits.slice(1).map((c) => ({ ...c, row: c.row - 1 }))),
      graphOf(
        merged.commits.slice(1).map((c) => ({ ...c, row: c.row - 1 })),
        {
          edges: [...merged.edges.slice(1).reverse()].map((e) => ({
            ...e,
            fromRow: e.fromRow - 1,
            toRow: e.toRow - 1,
          })),
        },
      ),
      merged.edges.slice(1).map((e) => `${e.from}->${e.to}`),
    ],
    ["an edge drawn twice", twice(merged), twice(merged), [...mergedKeys, `${C}->${B}#1`]],
    [
      "a page that brings the parent of an earlier commit",
      graphOf([commit(X, 0, [Z]), commit(Y, 1, [W]), commit(W, 2, [])]),
      graphOf([commit(X, 0, [Z]), commit(Y, 1, [W]), commit(W, 2, []), commit(Z, 3, [])]),
      [`${Y}->${W}`],
    ],
  ])(
    "after %s is the index worked out afresh, keeping the models of the edges that stand as they stood",
    (_, before, after, kept) => {
      const previous = indexGraph(before);
      const next = indexGraph(after, previous);
      expect(next).toEqual(indexGraph(after));
      // What comes in is told from the models made afresh, as a comparison of every edge would tell it.
      expect(indexGraphAfter(after, previous).comingIn).toEqual(edgesComingIn(next, previous));
      const keptKeys = next.edges.filter((edge) => previous.edges.includes(edge)).map((edge) => edge.key);
      expect(keptKeys.sort()).toEqual([...kept].sort());
    },
  );
});

describe("a sequence of answers, each indexed from the one before", () => {
  // The index worked out from the answer before must be the one made afresh, whatever the next answer is: one
  // that only adds rows goes on from the lookups before, and one that looks like it but changed rows above
  // (their lanes, refs, or whether they are on the remote) must not.
  // What comes in, told from the models' places: an edge the answer before drew at the same place with the same
  // stroke, or a line it already ran down to a parent below its rows, was there; a new line below comes in.
  const comingInAfter = (index: ReturnType<typeof indexGraph>, previous: ReturnType<typeof indexGraph>) => {
    const place = (e: (typeof index.edges)[number]) =>
      [e.key, e.fromRow, e.toRow, e.fromLane, e.toLane, e.solid].join();
    const drawn = new Set(previous.edges.map(place));
    const ranDown = new Set(previous.openEdges.map((e) => `${e.from}->${e.to}`));
    const openBefore = new Set(previous.openEdges.map((e) => e.key));
    return new Set([
      ...index.edges.filter((e) => !drawn.has(place(e)) && !ranDown.has(`${e.from}->${e.to}`)).map((e) => e.key),
      ...index.openEdges.filter((e) => !openBefore.has(e.key)).map((e) => e.key),
    ]);
  };

  it.each(answerSequences())("%s: every index is the one made afresh", (_, answers) => {
    let previous: ReturnType<typeof indexGraph> | null = null;
    let previousAnswer: (typeof answers)[number] | null = null;
    for (const [step, answer] of answers.entries()) {
      const next = indexGraphAfter(answer, previous);
      const fresh = indexGraph(answer);
      expect(next.index, `answer ${step}`).toEqual(fresh);
      for (const c of answer.commits) expect(next.index.byHash.get(c.hash), `answer ${step}`).toEqual(c);
      if (previous !== null && previousAnswer !== null) {
        expect(next.comingIn, `answer ${step}`).toEqual(comingInAfter(fresh, previous));
        if (next.appendedTo !== null) {
          expect(answer.commits.slice(0, next.appendedTo), `answer ${step}`).toEqual(previousAnswer.commits);
        }
        // The index before is left as it was.
        expect(previous, `answer ${step - 1}`).toEqual(indexGraph(previousAnswer));
      }
      previous = next.index;
      previousAnswer = answer;
    }
  });
});

describe("lines to parents below the loaded rows", () => {
  const [X, Y, Z, T] = ["x", "y", "z", "t"].map((letter) => letter.repeat(40)) as [string, string, string, string];
  const linesOf = (graph: ReturnType<typeof graphOf>) =>
    indexGraph(graph).openEdges.map((edge) => ({
      key: edge.key,
      from: [edge.fromLane, edge.fromRow],
      to: [edge.toLane, edge.toRow],
      start: edge.curve[0],
      end: edge.curve.at(-1),
    }));

  it("run down the child's lane to the canvas's bottom for a first parent", () => {
    // Three commits; the last one's parent is the next page's.
    const graph = graphOf([commit(X, 0, [Y]), commit(Y, 1, [Z]), commit(Z, 2, [T], { onRemote: false })]);
    const index = indexGraph(graph);
    expect(linesOf(graph)).toEqual([
      { key: `${Z}->${T}:below`, from: [0, 2], to: [0, 3], start: [24, 150], end: [24, 240] },
    ]);
    expect(index.openEdges[0]!.solid).toBe(false);
    expect(index.laneSpan).toBe(1);
  });

  it("bend into the lane the engine gives a merge's further parent, then run down it", () => {
    // M on lane 0 merges T from outside the window: T's line takes the lowest free lane, 1, beyond laneCount.
    const graph = graphOf([commit(M, 0, [A, T]), commit(A, 1, [B]), commit(B, 2, [])]);
    expect(graph.laneCount).toBe(1);
    expect(linesOf(graph)).toEqual([
      { key: `${M}->${T}:below`, from: [0, 0], to: [1, 1], start: [24, 30], end: [56, 90] },
      { key: `${M}->${T}:below-run`, from: [0, 0], to: [1, 3], start: [56, 90], end: [56, 240] },
    ]);
    expect(indexGraph(graph).laneSpan).toBe(2);
  });

  it("share one lane for a parent two merges wait for, and none for a parent that is loaded", () => {
    //   row 0  M   merges F (lane 1) and T (below)
    //   row 1  | F
    //   row 2  C   merges T too: T already has its lane (2)
    //   row 3  B   F's parent and C's; B's own parent is below
    const graph = graphOf([
      commit(M, 0, [C, F, T]),
      commit(F, 1, [B], { lane: 1 }),
      commit(C, 2, [B, T]),
      commit(B, 3, [X]),
    ]);
    expect(linesOf(graph).map(({ key, to }) => [key, to[0]])).toEqual([
      [`${M}->${T}:below`, 2],
      [`${M}->${T}:below-run`, 2],
      [`${C}->${T}:below`, 2],
      [`${C}->${T}:below-run`, 2],
      [`${B}->${X}:below`, 0],
    ]);
  });

  it.each([1, 2, 3, 4])("go on from the page before when a page adds rows under its first %i", (split) => {
    const rows = [
      commit(M, 0, [C, F, T]),
      commit(F, 1, [B], { lane: 1 }),
      commit(C, 2, [B, T]),
      commit(B, 3, [X]),
      commit(X, 4, [Y]),
    ];
    const whole = graphOf(rows);
    const before = indexGraph(graphOf(rows.slice(0, split)));
    const after = indexGraph(whole, before);
    expect(after.openEdges).toEqual(indexGraph(whole).openEdges);
    expect(after.lanes).toEqual(indexGraph(whole).lanes);
    // What the page before still waits for is kept by it, not changed by the page after.
    expect(before.lanes).toEqual(indexGraph(graphOf(rows.slice(0, split))).lanes);
  });

  it("start over when the rows the page before replayed changed", () => {
    const before = indexGraph(graphOf([commit(M, 0, [C, T]), commit(C, 1, [B])]));
    // T took lane 1 in the page before; now a commit on lane 1 comes first and T's line takes lane 2.
    const moved = graphOf([commit(Z, 0, [B], { lane: 1 }), commit(M, 1, [C, T]), commit(C, 2, [B])]);
    expect(indexGraph(moved, before).openEdges.map((edge) => [edge.key, edge.toLane])).toEqual([
      [`${Z}->${B}:below`, 1],
      [`${M}->${T}:below`, 2],
      [`${M}->${T}:below-run`, 2],
      [`${C}->${B}:below`, 0],
    ]);
  });

  it("light with their child and its ancestors, and leave once the next page holds the parent", () => {
    const first = graphOf([commit(X, 0, [Y]), commit(Y, 1, [Z])]);
    const index = indexGraph(first);
    expect(highlightSet(index, X)!.has(Z)).toBe(true);
    const next = indexGraph(graphOf([commit(X, 0, [Y]), commit(Y, 1, [Z]), commit(Z, 2, [])]), index);
    expect(next.openEdges).toEqual([]);
    expect(next.edges.map((edge) => edge.key)).toContain(`${Y}->${Z}`);
  });
});
