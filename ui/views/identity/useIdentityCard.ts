// What the identity card knows and does: the two typed values, and saving them.
import { useRef, useState } from "react";
import { rejectionText } from "../../bridge/invoke";
import { backendApi } from "../../commands/backendApi";
import { runDirectly, type RunRepoChange } from "../shared/repoChange";

export interface IdentityCardOptions {
  repoPath: string;
  /** Called after a successful save; the frame then checks the identity again. */
  onSaved: () => void;
  /** What runs the save; by default the call and what follows it, one after the other. */
  run?: RunRepoChange;
}

export interface IdentityCardState {
  name: string;
  email: string;
  setName: (name: string) => void;
  setEmail: (email: string) => void;
  /** Both trimmed values are filled in and no save runs. */
  canSave: boolean;
  saving: boolean;
  /** The text of the last refused save, until the next one starts. */
  error: string | null;
  /** Saves the trimmed values, unless either is blank or a save runs. */
  save: () => void;
}

/**
 * The identity card's state.
 *
 * Runs through `run`: `setGitIdentity` with the trimmed name and e-mail address, one save at a time (two presses
 * before a re-render send one request); then `onSaved`. A refusal becomes `error`; the fields keep their text.
 *
 * Drops nothing: the save writes the user's global configuration, which holds for whichever repository is open
 * when it answers, and `onSaved` has the frame check the repository open then.
 */
export function useIdentityCard({ repoPath, onSaved, run = runDirectly }: IdentityCardOptions): IdentityCardState {
  const [name, setName] = useState("");
  const [email, setEmail] = useState("");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Two presses before the first re-render must still send one request.
  const savingRef = useRef(false);

  const trimmedName = name.trim();
  const trimmedEmail = email.trim();

  const save = async () => {
    if (savingRef.current || trimmedName === "" || trimmedEmail === "") return;
    savingRef.current = true;
    setSaving(true);
    setError(null);
    try {
      await run(() => backendApi.setGitIdentity(repoPath, trimmedName, trimmedEmail), onSaved);
    } catch (reason) {
      setError(rejectionText(reason));
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  return {
    name,
    email,
    setName,
    setEmail,
    canSave: !saving && trimmedName !== "" && trimmedEmail !== "",
    saving,
    error,
    save: () => void save(),
  };
}
