/**
 * A text cut to at most `limit` UTF-16 code units: a longer one keeps its first `limit - 1` and ends in "…".
 */
export function truncateText(text: string, limit = 48): string {
  return text.length > limit ? `${text.slice(0, limit - 1)}…` : text;
}
