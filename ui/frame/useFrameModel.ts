// The frame model as the page holds it: the reducer's state for drawing, and the same state as of this moment
// for answers that arrive later. A dispatch reduces at once, so `current()` and `isOpen` already see it before
// React draws again; there is no second copy that follows later.
import { useCallback, useMemo, useRef, useState } from "react";
import { frameReducer, INITIAL_FRAME, type FrameAction, type FrameModel } from "./frameModel";

export interface FrameStore {
  /** The state this render draws. */
  model: FrameModel;
  dispatch: (action: FrameAction) => void;
  /** The state as of now, for handlers and answers that outlive the render that started them. */
  current: () => FrameModel;
  /**
   * Whether `path` is the repository open now: the one check every answer passes before it stores anything for
   * the open repository.
   */
  isOpen: (path: string) => boolean;
}

export function useFrameModel(initial: FrameModel = INITIAL_FRAME): FrameStore {
  const ref = useRef(initial);
  const [model, setModel] = useState(initial);
  const dispatch = useCallback((action: FrameAction) => {
    const next = frameReducer(ref.current, action);
    if (next === ref.current) return;
    ref.current = next;
    setModel(next);
  }, []);
  const current = useCallback(() => ref.current, []);
  const isOpen = useCallback((path: string) => ref.current.repo?.path === path, []);
  return useMemo(() => ({ model, dispatch, current, isOpen }), [model, dispatch, current, isOpen]);
}
