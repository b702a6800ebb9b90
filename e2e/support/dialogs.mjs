// Dialogs, tabs and selects of the repository window, driven the way a person does; and the check that text the
// repository controls went into the page as text.
import { byButton, byLabel, click, find, openByPath, run, waitForText, xpathText } from "./page.mjs";
import { waitFor } from "./session.mjs";

/** The open dialog whose title is the given text. */
export const dialog = (title) =>
  `//*[@role="dialog"][.//*[normalize-space(text())=${xpathText(title)}]]`;

/** A button of the dialog titled `title`. */
export const dialogButton = (title, label) => `${dialog(title)}//button[normalize-space(.)=${xpathText(label)}]`;

export const tab = (label) => `//*[@role="tablist"]//button[normalize-space(.)=${xpathText(label)}]`;

/** Waits for the dialog titled `title` to be shown and answers its text. */
export async function dialogText(app, title) {
  await find(app, dialog(title));
  return run(app, `const title = arguments[0];
    const box = [...document.querySelectorAll('[role="dialog"]')]
      .find((d) => [...d.querySelectorAll("*")].some((e) => e.childElementCount === 0 && e.textContent.trim() === title));
    return box ? box.innerText : "";`, title);
}

/** Waits until no dialog is shown any more. */
export function waitForNoDialog(app, timeoutMs = 15000) {
  return waitFor("every dialog to close", () => run(app, `return document.querySelectorAll('[role="dialog"]').length === 0;`), timeoutMs);
}

/**
 * Picks an option of the select with the given label. A branch select holds its whole list only while it has the
 * focus, so it is focused first, then changed as a person's pick would change it.
 */
export async function chooseOption(app, label, value) {
  await find(app, byLabel(label));
  await waitFor(`${label} to offer ${value}`, () => run(app, `const [label, value] = arguments;
    const select = document.querySelector('select[aria-label="' + CSS.escape(label) + '"]');
    if (!select || select.disabled) return false;
    select.focus();
    if (![...select.options].some((o) => o.value === value)) return false;
    const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
    set.call(select, value);
    select.dispatchEvent(new Event("change", { bubbles: true }));
    return select.value === value;`, label, value));
}

/** Leaves the open repository for the start screen and opens another by its path; waits for its header. */
export async function switchTo(app, path, name) {
  const open = await app.post("/elements", { using: "xpath", value: byButton("switch repo") });
  if (open.length > 0) await click(app, byButton("switch repo"));
  await waitForText(app, "choose a folder");
  await openByPath(app, path);
  // Opening reads the whole repository (its history, status, branches and stashes) before the header names it;
  // on a small or busy machine that alone has been seen to take well over the usual 15 s.
  try {
    await waitFor(
      `the header to name ${name}`,
      async () => (await run(app, `const h = document.querySelector("header"); return h ? h.innerText : "";`)).includes(name),
      60000,
    );
  } catch (error) {
    // What the window showed instead: the path as the field held it, and the page's text.
    const seen = await run(app, `const field = document.querySelector('[aria-label="repository path"]');
      return { field: field ? field.value : null, text: document.getElementById("root").innerText.slice(0, 600) };`).catch(() => null);
    await app.screenshot(`switch-to-${name}-failed`).catch(() => {});
    throw new Error(`${error.message}; asked for ${path}; the window showed ${JSON.stringify(seen)}`);
  }
}

/**
 * What markup the repository's own text would have made had it gone into the page as markup: marquee and image
 * elements, and whether a handler of one ran.
 */
export function injectedMarkup(app) {
  return run(app, `return { marquee: document.querySelectorAll("marquee").length,
    img: document.querySelectorAll("#root img").length, ran: window.injected === 1 };`);
}

export const NO_MARKUP = { marquee: 0, img: 0, ran: false };
