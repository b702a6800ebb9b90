// How a view's hook runs a command that changes the repository. The hook hands over the call and what follows a
// success, and the caller decides how they run; by default they simply run one after the other.

/**
 * Runs one repository-changing command of a view. `send` makes the call. `after` is what follows once it
 * succeeded, given its answer: the view bringing itself up to date, then the callback its caller gave it. A runner
 * calls `send` once and `after` at most once, only after `send` succeeded and always awaited, and settles with the
 * rejection of either unchanged, so the view shows it as before. It may add steps around them (one action at a
 * time, a check that the repository is still open) and may leave `after` out when its answer is no longer wanted.
 */
export type RunRepoChange = <T>(send: () => Promise<T>, after: (answer: T) => void | Promise<void>) => Promise<void>;

/** The call, then what follows it: what a view does when nobody asks for anything else. */
export const runDirectly: RunRepoChange = async (send, after) => {
  await after(await send());
};
