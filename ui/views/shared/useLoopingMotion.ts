import { useEffect, useState } from "react";
import { useReducedMotion } from "./useReducedMotion";

/** Whether the window can be seen and is the one the user works in. */
function windowInUse(): boolean {
  return document.visibilityState !== "hidden" && document.hasFocus();
}

/**
 * Whether the page's endless animations may run now: the window is shown and has the focus, and the user has not
 * asked for reduced motion. A loop that nobody watches (the window minimised, covered by another program the user
 * works in) or that the user asked to stand still costs the processor for nothing, so each one stops at a resting
 * pose while this is false and picks up again when it turns true.
 */
export function useLoopingMotion(): boolean {
  const reduced = useReducedMotion();
  const [inUse, setInUse] = useState(windowInUse);

  useEffect(() => {
    const update = () => setInUse(windowInUse());
    update();
    window.addEventListener("focus", update);
    window.addEventListener("blur", update);
    document.addEventListener("visibilitychange", update);
    return () => {
      window.removeEventListener("focus", update);
      window.removeEventListener("blur", update);
      document.removeEventListener("visibilitychange", update);
    };
  }, []);

  return inUse && !reduced;
}
