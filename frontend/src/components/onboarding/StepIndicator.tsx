// Dots along the top of the wizard: finished steps and the current one in
// the accent colour with their labels, later steps faint.
import { Fragment } from "react";
import { cn } from "../../lib/utils";

export interface StepIndicatorProps {
  steps: readonly { id: string; label: string }[];
  current: string;
}

export function StepIndicator({ steps, current }: StepIndicatorProps) {
  const at = steps.findIndex((s) => s.id === current);
  return (
    <ol className="flex items-center justify-center py-4" aria-label="Setup progress" data-testid="step-indicator">
      {steps.map((step, i) => {
        const done = i < at;
        const now = i === at;
        return (
          <Fragment key={step.id}>
            {i > 0 && <li aria-hidden className={cn("mx-1.5 h-px w-6", i <= at ? "bg-primary/60" : "bg-muted-foreground/20")} />}
            <li className="flex items-center gap-1.5" aria-current={now ? "step" : undefined}>
              <span
                className={cn(
                  "block size-2 rounded-full transition-all duration-300",
                  done || now ? "bg-primary" : "bg-muted-foreground/25",
                  now && "scale-125 shadow-[0_0_0_3px] shadow-primary/20",
                )}
              />
              {now && <span className="text-xs font-bold text-primary">{step.label}</span>}
              {done && <span className="hidden text-xs text-primary/60 sm:inline">{step.label}</span>}
            </li>
          </Fragment>
        );
      })}
    </ol>
  );
}
