// The page's own check of a new branch name, so that the user sees what is wrong before git is asked. The
// rules are tried in order and the first one broken gives the message; git still has the last word.

/** Any character with the Unicode White_Space property (tabs and line breaks included). */
const WHITE_SPACE = /\p{White_Space}/u;
const EDGE_WHITE_SPACE = /^\p{White_Space}+|\p{White_Space}+$/gu;
/** Control characters U+0000..U+001F and U+007F, and the characters git keeps for revision syntax. */
// eslint-disable-next-line no-control-regex -- control characters are exactly what this rule refuses
const FORBIDDEN_CHARACTER = /[\u0000-\u001f\u007f~^:?*[\\]/;

/** The message of the first rule the name breaks, or null when it is a valid name. The name is taken as given. */
export function validateBranchName(name: string): string | null {
  if (name === "") return "can't be empty.";
  if (name.startsWith("-")) return "can't start with a dash.";
  if (name.startsWith("/") || name.endsWith("/")) return "can't start or end with a slash.";
  if (name.endsWith(".")) return "can't end with a dot.";
  if (name === "@") return 'can\'t be just "@".';
  if (WHITE_SPACE.test(name)) return "can't contain spaces.";
  if (name.includes("..")) return 'can\'t contain "..".';
  if (name.includes("@{")) return 'can\'t contain "@{".';
  if (name.includes("//")) return "can't contain two slashes in a row.";
  if (FORBIDDEN_CHARACTER.test(name)) return "can't contain spaces or the characters ~ ^ : ? * [ \\";
  if (name.split("/").some((part) => part.startsWith(".") || part.endsWith(".lock"))) {
    return 'no part between slashes can start with a dot or end with ".lock".';
  }
  return null;
}

/** The text with Unicode white space removed at both ends, the same white space the rules above refuse. */
export function trimWhiteSpace(text: string): string {
  return text.replace(EDGE_WHITE_SPACE, "");
}
