// The tour's two overlays as the frame draws them: the welcome dialog (fading out when it closes) and, above
// it, the tour itself while a step is set.
import { AnimatePresence } from "motion/react";
import { TourPopover } from "./TourPopover";
import { WelcomeDialog } from "./WelcomeDialog";

export interface TourOverlaysProps {
  welcomeOpen: boolean;
  setWelcomeOpen: (open: boolean) => void;
  tourStep: number | null;
  setTourStep: (step: number | null) => void;
  /** Switches to the step's tab, then shows it. */
  goToTourStep: (index: number) => void;
}

export function TourOverlays({ welcomeOpen, setWelcomeOpen, tourStep, setTourStep, goToTourStep }: TourOverlaysProps) {
  return (
    <>
      <AnimatePresence>
        {welcomeOpen && (
          <WelcomeDialog
            key="welcome"
            onStart={() => {
              setWelcomeOpen(false);
              goToTourStep(0);
            }}
            onSkip={() => setWelcomeOpen(false)}
          />
        )}
      </AnimatePresence>
      {tourStep !== null && (
        <TourPopover
          stepIndex={tourStep}
          onNext={() => goToTourStep(tourStep + 1)}
          onBack={() => goToTourStep(tourStep - 1)}
          onSkip={() => setTourStep(null)}
          onFinish={() => setTourStep(null)}
        />
      )}
    </>
  );
}
