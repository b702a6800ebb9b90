// A spring (unit mass) from rest at 0 to rest at 1, sampled into a CSS linear() easing, so that a thousand rows
// can move with the same spring through plain CSS transitions, without a script animation per row.

export interface SpringTiming {
  /** Seconds until the spring has settled. */
  duration: number;
  /** A CSS easing function. */
  easing: string;
}

export function springTiming(stiffness: number, damping: number, samples = 40): SpringTiming {
  const step = 1 / 1000;
  const positions: number[] = [];
  let x = 0;
  let v = 0;
  let t = 0;
  // Integrate until the spring rests within a thousandth of its target, for at most three seconds.
  while (t < 3) {
    positions.push(x);
    const a = -stiffness * (x - 1) - damping * v;
    v += a * step;
    x += v * step;
    t += step;
    if (Math.abs(x - 1) < 0.001 && Math.abs(v) < 0.01) break;
  }
  positions.push(1);
  const points: string[] = [];
  for (let i = 0; i <= samples; i++) {
    const value = positions[Math.round((i / samples) * (positions.length - 1))]!;
    points.push(String(Math.round(value * 1000) / 1000));
  }
  return { duration: Math.round(t * 1000) / 1000, easing: `linear(${points.join(", ")})` };
}
