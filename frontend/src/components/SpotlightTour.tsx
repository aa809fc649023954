// A short highlight tour after the first run: dims the window except a
// cut-out around one sidebar item and explains it in a callout.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { calloutFor, cutoutFor, CALLOUT_WIDTH, type Rect } from "../lib/tourLayout";
import { cn } from "../lib/utils";
import { Button } from "./ui/button";

interface TourStep {
  target: string;
  text: ReactNode;
}

const STEPS: TourStep[] = [
  {
    target: "protections",
    text: "Set whether AI can skip permission prompts and work outside your project. Deletion and system protections are always on.",
  },
  { target: "skills", text: "Integrate your AI client with your accounts and teach it automations." },
  {
    target: "new-chat",
    text: (
      <>
        Create a new chat, then type <span className="font-semibold text-pink">/login</span> to connect your accounts.
      </>
    ),
  },
];

/** Lets the page settle (sidebar slide-in, fonts) before the first measurement. */
const FIRST_MEASURE_MS = 600;
const STEP_GAP_MS = 150;

function measure(target: string): Rect | null {
  const el = document.querySelector(`[data-nav-item="${target}"]`);
  if (!el) return null;
  const r = el.getBoundingClientRect();
  if (r.width === 0 && r.height === 0) return null;
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

export function SpotlightTour({ onDone }: { onDone: () => void }) {
  const [step, setStep] = useState(0);
  const [shown, setShown] = useState(false);
  const [target, setTarget] = useState<Rect | null>(null);
  const [windowWidth, setWindowWidth] = useState(window.innerWidth);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);

  const showStep = useCallback((index: number) => {
    setStep(index);
    setTarget(measure(STEPS[index].target));
    setWindowWidth(window.innerWidth);
    setShown(true);
  }, []);

  useEffect(() => {
    timer.current = setTimeout(() => showStep(0), FIRST_MEASURE_MS);
    return () => {
      if (timer.current) clearTimeout(timer.current);
    };
  }, [showStep]);

  useEffect(() => {
    if (!shown) return;
    const remeasure = () => {
      setTarget(measure(STEPS[step].target));
      setWindowWidth(window.innerWidth);
    };
    window.addEventListener("resize", remeasure);
    return () => window.removeEventListener("resize", remeasure);
  }, [shown, step]);

  const last = step === STEPS.length - 1;
  const advance = useCallback(() => {
    if (last) {
      onDone();
      return;
    }
    setShown(false);
    timer.current = setTimeout(() => showStep(step + 1), STEP_GAP_MS);
  }, [last, onDone, showStep, step]);

  useEffect(() => {
    if (!shown) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Enter") return;
      e.preventDefault();
      e.stopPropagation();
      advance();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [shown, advance]);

  useEffect(() => {
    if (shown) buttonRef.current?.focus();
  }, [shown, step]);

  const cutout = target ? cutoutFor(target) : null;
  const placement = target ? calloutFor(target, windowWidth) : null;

  const callout = (
    <div
      role="dialog"
      aria-label="Tour"
      data-testid="tour-callout"
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => e.stopPropagation()}
      className={cn(
        "relative rounded-lg border border-border bg-popover p-4 text-sm text-popover-foreground shadow-xl",
        placement && "absolute",
      )}
      style={placement ? { left: placement.left, top: placement.top, width: CALLOUT_WIDTH } : { width: CALLOUT_WIDTH }}
    >
      {placement && (
        <span
          aria-hidden
          className={cn(
            "absolute size-3 rotate-45 border-border bg-popover",
            placement.side === "right" ? "top-4 -left-1.5 border-b border-l" : "-top-1.5 border-t border-l",
          )}
          style={placement.side === "below" ? { left: Math.max(12, (target?.left ?? 0) + (target?.width ?? 0) / 2 - placement.left - 6) } : undefined}
        />
      )}
      <p className="leading-relaxed">{STEPS[step].text}</p>
      <div className="mt-4 flex items-center justify-between">
        <div className="flex gap-1.5" aria-hidden>
          {STEPS.length > 1 &&
            STEPS.map((_, i) => <span key={i} className={cn("size-1.5 rounded-full", i === step ? "bg-pink" : "bg-muted-foreground/40")} />)}
        </div>
        <Button ref={buttonRef} size="sm" onClick={advance}>
          {last ? "Got it" : "Next"}
        </Button>
      </div>
    </div>
  );

  return (
    <div className="fixed inset-0 z-50" data-testid="spotlight-tour" onClick={(e) => e.stopPropagation()}>
      {cutout ? (
        <div
          aria-hidden
          className="pointer-events-none absolute rounded-[8px] ring-2 ring-pink transition-all duration-200"
          style={{ left: cutout.left, top: cutout.top, width: cutout.width, height: cutout.height, boxShadow: "0 0 0 9999px rgba(0,0,0,0.75)" }}
        />
      ) : (
        <div aria-hidden className="absolute inset-0 bg-black/75" />
      )}
      {shown && (placement ? callout : <div className="absolute inset-0 flex items-center justify-center">{callout}</div>)}
    </div>
  );
}
