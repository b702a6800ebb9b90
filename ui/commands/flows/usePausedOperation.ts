export interface PausedOperation {
  kind: "merge" | "rebase" | "revert";
  target: string;
}
