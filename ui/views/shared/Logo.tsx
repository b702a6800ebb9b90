// The product logo: two branches rising from one root, drawn on a 100 x 100 canvas at any size. Theme colours
// go through style, since presentation attributes do not take CSS variables everywhere.
import type { CSSProperties } from "react";

export interface LogoProps {
  /** Width and height in pixels. */
  size?: number;
  /** A soft blurred copy under the drawing. */
  glow?: boolean;
  className?: string;
  style?: CSSProperties;
}

export function Logo({ size = 40, glow = true, className, style }: LogoProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 100 100"
      role="img"
      aria-label="Quarvel"
      className={className}
      style={{ display: "block", flexShrink: 0, ...style }}
    >
      {glow && (
        <defs>
          <filter id="quarvel-logo-glow" x="-100%" y="-100%" width="300%" height="300%">
            <feGaussianBlur in="SourceGraphic" stdDeviation="3" result="blur" />
            <feMerge>
              <feMergeNode in="blur" />
              <feMergeNode in="SourceGraphic" />
            </feMerge>
          </filter>
        </defs>
      )}
      <g filter={glow ? "url(#quarvel-logo-glow)" : undefined}>
        <path
          d="M 50 75 C 50 55, 30 45, 25 29"
          fill="none"
          style={{ stroke: "var(--lane-3)" }}
          strokeWidth={9}
          strokeLinecap="round"
        />
        <path
          d="M 50 75 C 50 55, 70 45, 75 29"
          fill="none"
          style={{ stroke: "var(--lane-2)" }}
          strokeWidth={9}
          strokeLinecap="round"
        />
        <circle cx={50} cy={82} r={8.5} style={{ fill: "var(--lane-1)" }} />
        <circle cx={25} cy={26} r={7} style={{ fill: "var(--lane-3)" }} />
        <circle cx={75} cy={26} r={7} style={{ fill: "var(--lane-2)" }} />
      </g>
    </svg>
  );
}
