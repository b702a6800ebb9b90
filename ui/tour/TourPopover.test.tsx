import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { TourButton } from "./TourButton";
import { TourOverlays } from "./TourOverlays";
import { TourPopover } from "./TourPopover";
import { tourSteps } from "./tourSteps";

/** A page element carrying a tour anchor at a chosen rectangle. */
function Anchor({ id, box }: { id: string; box: { top: number; left: number; width: number; height: number } }) {
  return (
    <div
      data-tour={id}
      ref={(element) => {
        if (element) {
          element.getBoundingClientRect = () =>
            ({ ...box, right: box.left + box.width, bottom: box.top + box.height, x: box.left, y: box.top }) as DOMRect;
        }
      }}
    />
  );
}

/** The tour driven the way the frame drives it: next and back move the index, skip and finish end it. */
function Driven({ start = 0, onEnd = () => {} }: { start?: number; onEnd?: (how: string) => void }) {
  const [step, setStep] = useState<number | null>(start);
  if (step === null) return <p>tour over</p>;
  return (
    <TourPopover
      stepIndex={step}
      onNext={() => setStep(step + 1)}
      onBack={() => setStep(step - 1)}
      onSkip={() => {
        onEnd("skip");
        setStep(null);
      }}
      onFinish={() => {
        onEnd("finish");
        setStep(null);
      }}
    />
  );
}

const card = () => screen.getByTestId("tour-card");

async function title(text: string) {
  return screen.findByRole("heading", { name: text });
}

describe("TourPopover", () => {
  it("walks from the first step to the closing card and ends on let's go", async () => {
    const onEnd = vi.fn();
    render(<Driven onEnd={onEnd} />);
    await title("your history");
    expect(screen.getByText("step 1 of 14")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "back" })).not.toBeInTheDocument();

    for (let index = 1; index < tourSteps.length; index++) {
      await userEvent.click(screen.getByRole("button", { name: "next" }));
      await title(tourSteps[index]!.title);
      expect(screen.getByText(`step ${index + 1} of 14`)).toBeInTheDocument();
      expect(screen.getByRole("button", { name: "back" })).toBeInTheDocument();
      if (index === tourSteps.length - 1) break;
    }
    expect(screen.queryByRole("button", { name: "next" })).not.toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "finish" }));
    await title("you're all set");
    expect(
      screen.getByText(
        "everything you run gets explained live, and history-changing actions can always be undone. go build something.",
      ),
    ).toBeInTheDocument();
    expect(screen.queryByText(/^step /)).not.toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "let's go" }));
    expect(await screen.findByText("tour over")).toBeInTheDocument();
    expect(onEnd).toHaveBeenCalledWith("finish");
  });

  it("goes back a step, and marks the current step in the progress row", async () => {
    render(<Driven start={3} />);
    await title("push: send yours");
    let marks = screen.getAllByTestId("tour-mark");
    expect(marks).toHaveLength(14);
    expect(marks.map((mark) => mark.style.width)).toEqual(marks.map((_m, i) => (i === 3 ? "16px" : "6px")));
    await userEvent.click(screen.getByRole("button", { name: "back" }));
    await title("pull: get their changes");
    marks = screen.getAllByTestId("tour-mark");
    expect(marks[2]).toHaveStyle({ width: "16px", background: "var(--lane-1)" });
    expect(marks[3]).toHaveStyle({ width: "6px", background: "var(--border-strong)" });
  });

  it.each([
    ["a step", 5, "you can always undo"],
    ["the closing card", 14, "you're all set"],
  ])("skips the tour with Escape from %s and with skip tour", async (_label, start, heading) => {
    const onEnd = vi.fn();
    const { unmount } = render(<Driven start={start} onEnd={onEnd} />);
    await title(heading);
    await userEvent.keyboard("{Escape}");
    expect(await screen.findByText("tour over")).toBeInTheDocument();
    expect(onEnd).toHaveBeenCalledWith("skip");
    unmount();

    if (start < 14) {
      const again = vi.fn();
      render(<Driven start={start} onEnd={again} />);
      await userEvent.click(await screen.findByRole("button", { name: "skip tour" }));
      expect(again).toHaveBeenCalledWith("skip");
    }
  });

  it("swallows clicks outside the card, so nothing behind the tour can be used", async () => {
    const behind = vi.fn();
    const onNext = vi.fn();
    const onSkip = vi.fn();
    render(
      <>
        <button type="button" onClick={behind}>
          behind
        </button>
        <TourPopover stepIndex={0} onNext={onNext} onBack={vi.fn()} onSkip={onSkip} onFinish={vi.fn()} />
      </>,
    );
    await title("your history");
    await userEvent.click(screen.getByTestId("tour-layer"));
    expect(onNext).not.toHaveBeenCalled();
    expect(onSkip).not.toHaveBeenCalled();
    // The layer lies over the whole window, above the page.
    expect(screen.getByTestId("tour-layer")).toHaveStyle({ position: "fixed", inset: "0" });
  });

  it("lights the step's anchor and puts the card below it with its arrow", async () => {
    render(
      <>
        <Anchor id="tab-bar" box={{ top: 100, left: 300, width: 200, height: 40 }} />
        <TourPopover stepIndex={1} onNext={vi.fn()} onBack={vi.fn()} onSkip={vi.fn()} onFinish={vi.fn()} />
      </>,
    );
    await title("getting around");
    const spot = await screen.findByTestId("tour-spotlight");
    expect(spot).toHaveStyle({ top: "92px", left: "292px", width: "216px", height: "56px" });
    expect(screen.queryByTestId("tour-dim")).not.toBeInTheDocument();
    // jsdom's window is 1024 x 768: C = 400, left = 210, top = 148 + 16.
    expect(card()).toHaveStyle({ top: "164px", left: "210px" });
    expect(screen.getByTestId("tour-arrow")).toHaveStyle({ top: "-7px", left: `${190 - 8}px` });
  });

  it("follows the anchor when the window is resized", async () => {
    const box = { top: 100, left: 300, width: 200, height: 40 };
    render(
      <>
        <Anchor id="learning-mode" box={box} />
        <TourPopover stepIndex={12} onNext={vi.fn()} onBack={vi.fn()} onSkip={vi.fn()} onFinish={vi.fn()} />
      </>,
    );
    await title("learning mode");
    expect(await screen.findByTestId("tour-spotlight")).toHaveStyle({ top: "92px" });
    box.top = 600;
    await act(async () => {
      window.dispatchEvent(new Event("resize"));
    });
    // Near the bottom now: the spotlight moves and the card goes above it (its height unknown to jsdom, the
    // card counts as its tallest).
    await waitFor(() => expect(screen.getByTestId("tour-spotlight")).toHaveStyle({ top: "592px" }));
    expect(card()).toHaveStyle({ top: `${592 - 16 - 520}px` });
    expect(screen.getByTestId("tour-arrow")).toHaveStyle({ bottom: "-7px" });
  });

  it.each([
    ["the conflict step, which has no anchor", 11, "if something conflicts"],
    ["a step whose anchor is not drawn", 13, "always know where you stand"],
  ])("dims the whole window for %s and stands the card centred, high up", async (_label, index, heading) => {
    // An element carrying the conflict step's id would still not be lit.
    render(
      <>
        <Anchor id="concept-conflict" box={{ top: 10, left: 10, width: 10, height: 10 }} />
        <TourPopover stepIndex={index} onNext={vi.fn()} onBack={vi.fn()} onSkip={vi.fn()} onFinish={vi.fn()} />
      </>,
    );
    await title(heading);
    await act(async () => new Promise((resolve) => setTimeout(resolve, 120)));
    expect(screen.queryByTestId("tour-spotlight")).not.toBeInTheDocument();
    expect(screen.getByTestId("tour-dim")).toHaveStyle({ background: "rgba(6, 8, 12, 0.66)" });
    expect(screen.queryByTestId("tour-arrow")).not.toBeInTheDocument();
    expect(card()).toHaveStyle({ left: `${(1024 - 380) / 2}px`, top: `${0.16 * 768}px` });
  });

  it("shows the conflict picture after the conflict step's example", async () => {
    render(<TourPopover stepIndex={11} onNext={vi.fn()} onBack={vi.fn()} onSkip={vi.fn()} onFinish={vi.fn()} />);
    await title("if something conflicts");
    const text = card().textContent!;
    expect(text.indexOf("example")).toBeLessThan(text.indexOf("what it looks like"));
    expect(screen.getByText("auth.js").parentElement).toHaveStyle({ fontFamily: "ui-monospace, monospace" });
    expect(screen.getByText("config.json")).toBeInTheDocument();
    // The chips are a picture, not controls.
    expect(screen.queryByRole("button", { name: "abort" })).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "continue" })).not.toBeInTheDocument();
  });

  it("numbers only the numbered lines of an example: 1, 2, three bullets, then 3", async () => {
    render(<TourPopover stepIndex={9} onNext={vi.fn()} onBack={vi.fn()} onSkip={vi.fn()} onFinish={vi.fn()} />);
    await title("merge: combine a branch in");
    const lines = within(card()).getAllByRole("listitem");
    expect(lines.map((line) => line.firstElementChild!.textContent)).toEqual(["1", "2", "·", "·", "·", "3"]);
    expect(lines[2]!.lastElementChild!.textContent).toBe(
      "fast-forward: main has no commits of its own, so it just moves forward, no new merge commit.",
    );
  });

  it("keeps the quotation marks of an example line", async () => {
    render(<TourPopover stepIndex={10} onNext={vi.fn()} onBack={vi.fn()} onSkip={vi.fn()} onFinish={vi.fn()} />);
    await title("rebase: replay onto a new base");
    expect(
      screen.getByText(
        'confirm the warning only if you understand the risk, then see the plan: "replay 2 commits from your-branch onto main."',
      ),
    ).toBeInTheDocument();
  });

  it("drags the card by its grip no further than one window size, and starts the next card at its place", async () => {
    render(<Driven start={11} />);
    await title("if something conflicts");
    const grip = screen.getByTitle("drag to move");
    const home = { left: card().style.left, top: card().style.top };
    const user = userEvent.setup();
    await user.pointer([
      { keys: "[MouseLeft>]", target: grip, coords: { clientX: 500, clientY: 300 } },
      { target: grip, coords: { clientX: 540, clientY: 290 } },
    ]);
    expect(card()).toHaveStyle({ left: `${322 + 40}px`, top: `${0.16 * 768 - 10}px` });
    await user.pointer({ target: grip, coords: { clientX: 5000, clientY: 300 } });
    expect(card()).toHaveStyle({ left: `${322 + 1024}px` });
    await user.pointer({ keys: "[/MouseLeft]", target: grip });
    await user.pointer({ target: grip, coords: { clientX: 0, clientY: 0 } });
    expect(card()).toHaveStyle({ left: `${322 + 1024}px` });

    await user.click(screen.getByRole("button", { name: "next" }));
    await title("learning mode");
    expect(card().style.left).toBe(home.left);
    expect(card().style.top).toBe(home.top);
  });

  it("places the card by the height its text needs, measured whole even while it is cut short", async () => {
    // jsdom lays nothing out: the card and its text report the heights a window would.
    const heights = { card: 300, text: 260, textWhole: 260 };
    const testId = (element: Element) => element.getAttribute("data-testid");
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return testId(this) === "tour-card" ? heights.card : 0;
    });
    vi.spyOn(Element.prototype, "clientHeight", "get").mockImplementation(function (this: Element) {
      return testId(this) === "tour-text" ? heights.text : 0;
    });
    vi.spyOn(Element.prototype, "scrollHeight", "get").mockImplementation(function (this: Element) {
      return testId(this) === "tour-text" ? heights.textWhole : 0;
    });
    const anchor = { top: 330, left: 300, width: 200, height: 40 };
    const shown = () =>
      render(
        <>
          <Anchor id="tab-bar" box={anchor} />
          <TourPopover stepIndex={1} onNext={vi.fn()} onBack={vi.fn()} onSkip={vi.fn()} onFinish={vi.fn()} />
        </>,
      );
    const { unmount } = shown();
    await title("getting around");
    // 300 px fit under the spotlight (bottom 378): the card stands there, its text not focusable.
    await waitFor(() => expect(card()).toHaveStyle({ top: `${378 + 16}px`, left: "210px" }));
    expect(screen.getByTestId("tour-arrow")).toHaveStyle({ top: "-7px" });
    expect(screen.getByTestId("tour-text")).not.toHaveAttribute("tabindex");
    unmount();

    // Text 240 px longer than shown: the whole card would need 540, more than the 520 it may take. No room
    // below or above for that, so it goes to the right, its text scrolling and reachable by the keyboard.
    heights.textWhole = 500;
    shown();
    await title("getting around");
    await waitFor(() => expect(card()).toHaveStyle({ left: `${508 + 16}px`, top: `${350 - 260}px` }));
    expect(screen.getByTestId("tour-arrow")).toHaveStyle({ left: "-7px" });
    expect(screen.getByTestId("tour-text")).toHaveAttribute("tabindex", "0");
  });
});

/** A frame in small: a control behind the tour, the header's tour button, and the tour it starts. */
function Frame({ onPull }: { onPull: () => void }) {
  const [step, setStep] = useState<number | null>(null);
  return (
    <>
      <div>
        <button type="button" onClick={onPull}>
          pull
        </button>
        <button type="button" onClick={() => setStep(0)}>
          show the tour
        </button>
        <TourButton onClick={() => setStep(0)} />
      </div>
      {step !== null && (
        <TourPopover
          stepIndex={step}
          onNext={() => setStep(step + 1)}
          onBack={() => setStep(step - 1)}
          onSkip={() => setStep(null)}
          onFinish={() => setStep(null)}
        />
      )}
    </>
  );
}

const focusedName = () => (document.activeElement as HTMLElement | null)?.textContent?.trim();

describe("the tour and the keyboard", () => {
  it("keeps the keyboard in the card while it runs, and gives it back to where the tour was started", async () => {
    const onPull = vi.fn();
    const user = userEvent.setup();
    render(<Frame onPull={onPull} />);
    const pull = screen.getByRole("button", { name: "pull" });
    const tourButton = screen.getByRole("button", { name: "take the tour" });
    const started = screen.getByRole("button", { name: "show the tour" });
    started.focus();
    await user.keyboard("{Enter}");
    await title("your history");
    // The card's main button takes the keyboard; what lies behind is out of reach, for the pointer too.
    await waitFor(() => expect(screen.getByRole("button", { name: "next" })).toHaveFocus());
    expect(pull.closest("[inert]")).not.toBeNull();
    expect(tourButton.closest("[inert]")).not.toBeNull();

    const seen: Array<string | undefined> = [];
    for (let i = 0; i < 4; i++) {
      await user.tab();
      seen.push(focusedName());
    }
    await user.tab({ shift: true });
    seen.push(focusedName());
    expect(seen).toEqual(["skip tour", "next", "skip tour", "next", "skip tour"]);

    // Enter on the first card moves the tour on, and runs nothing behind it.
    await user.tab();
    await user.keyboard("{Enter}");
    await title("getting around");
    expect(onPull).not.toHaveBeenCalled();
    // Each new card takes the keyboard again; Shift+Tab goes round it the other way.
    await waitFor(() => expect(screen.getByRole("button", { name: "next" })).toHaveFocus());
    await user.tab({ shift: true });
    expect(focusedName()).toBe("back");
    await user.tab({ shift: true });
    expect(focusedName()).toBe("skip tour");
    await user.tab({ shift: true });
    expect(focusedName()).toBe("next");

    // Focus sent behind the tour by a script comes back to the card.
    act(() => pull.focus());
    expect(screen.getByRole("button", { name: "next" })).toHaveFocus();

    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "guided tour" })).not.toBeInTheDocument());
    expect(started).toHaveFocus();
    expect(document.querySelector("[inert]")).toBeNull();
  });

  it("hands the keyboard from the welcome to the tour, and to the tour button when the tour ends", async () => {
    function Overlays() {
      const [welcomeOpen, setWelcomeOpen] = useState(true);
      const [tourStep, setTourStep] = useState<number | null>(null);
      return (
        <>
          <TourButton onClick={() => setTourStep(0)} />
          <TourOverlays
            welcomeOpen={welcomeOpen}
            setWelcomeOpen={setWelcomeOpen}
            tourStep={tourStep}
            setTourStep={setTourStep}
            goToTourStep={setTourStep}
          />
        </>
      );
    }
    const user = userEvent.setup();
    render(<Overlays />);
    const welcome = screen.getByRole("dialog", { name: "welcome to Quarvel 👋" });
    await waitFor(() => expect(within(welcome).getByRole("button", { name: "show me around" })).toHaveFocus());
    await user.keyboard("{Enter}");
    await title("your history");
    // The welcome fades out under the tour without taking the keyboard back.
    await waitFor(() =>
      expect(screen.queryByRole("dialog", { name: "welcome to Quarvel 👋" })).not.toBeInTheDocument(),
    );
    expect(screen.getByRole("button", { name: "next" })).toHaveFocus();

    // The button that started the tour is gone: the keyboard goes to the header's tour button.
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "guided tour" })).not.toBeInTheDocument());
    expect(screen.getByRole("button", { name: "take the tour" })).toHaveFocus();
    expect(document.querySelector("[inert]")).toBeNull();
  });
});
