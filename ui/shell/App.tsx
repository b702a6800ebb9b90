// The application frame: it owns the page's state. At start it asks whether git can be run and draws nothing
// until the answer comes, then a screen that says so.
import { motion } from "motion/react";
import { useCallback, useEffect, useRef, useState, type CSSProperties } from "react";
import { backendApi } from "../commands/backendApi";
import { loadLearningMode, removeObsoleteKeys, saveLearningMode } from "./learningMode";

interface GitCheck {
  available: boolean;
  version: string | null;
}

export function App() {
  const [gitCheck, setGitCheck] = useState<GitCheck | null>(null);
  const [learningMode] = useState(loadLearningMode);
  // Each availability check gets a number; only the newest one may store its answer.
  const latestCheck = useRef(0);

  const checkGitAvailable = useCallback(() => {
    const check = ++latestCheck.current;
    setGitCheck(null);
    backendApi.checkGitAvailable().then(
      (answer) => {
        if (check === latestCheck.current) setGitCheck({ available: answer.available, version: answer.version });
      },
      () => {
        if (check === latestCheck.current) setGitCheck({ available: false, version: null });
      },
    );
  }, []);

  useEffect(() => {
    checkGitAvailable();
    removeObsoleteKeys();
    // An unmounted frame stores nothing.
    return () => {
      // A counter, not an element: the cleanup is meant to bump whatever number it holds by then.
      // eslint-disable-next-line react-hooks/exhaustive-deps
      latestCheck.current++;
    };
  }, [checkGitAvailable]);

  useEffect(() => {
    saveLearningMode(learningMode);
  }, [learningMode]);

  if (gitCheck === null) return null;
  return <GitCheckScreen check={gitCheck} onRetry={checkGitAvailable} />;
}

function GitCheckScreen({ check, onRetry }: { check: GitCheck; onRetry: () => void }) {
  return (
    <main style={screenStyle}>
      <motion.div
        style={columnStyle}
        initial={{ opacity: 0, y: 6 }}
        animate={{ opacity: 1, y: 0 }}
        transition={{ duration: 0.25, ease: "easeOut" }}
      >
        <h1 style={headingStyle}>Quarvel</h1>
        {check.available ? (
          <p style={textStyle}>
            {check.version === null ? "git is ready." : <><code style={codeStyle}>{check.version}</code> is ready.</>}
          </p>
        ) : (
          <>
            <p style={textStyle}>git could not be run on this machine.</p>
            <button type="button" style={buttonStyle} onClick={onRetry}>
              check again
            </button>
          </>
        )}
      </motion.div>
    </main>
  );
}

const screenStyle: CSSProperties = {
  height: "100%",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  padding: 40,
  background: "var(--surface-0)",
};

const columnStyle: CSSProperties = { maxWidth: 380, textAlign: "center" };

const headingStyle: CSSProperties = { fontSize: 19, fontWeight: 600, margin: "0 0 8px" };

const textStyle: CSSProperties = {
  fontSize: 13.5,
  lineHeight: 1.6,
  color: "var(--text-secondary)",
  margin: "0 0 22px",
};

const codeStyle: CSSProperties = { fontFamily: "ui-monospace, monospace", color: "var(--text-primary)" };

const buttonStyle: CSSProperties = {
  padding: "10px 18px",
  borderRadius: 10,
  border: "1px solid var(--border)",
  background: "transparent",
  color: "var(--text-primary)",
  fontWeight: 600,
  cursor: "pointer",
};
