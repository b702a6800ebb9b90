// Widgets and helpers shared by the page's views.
export { Logo, type LogoProps } from "./Logo";
export { isHeadCommit, shortHash } from "./commits";
export { useReducedMotion } from "./useReducedMotion";
