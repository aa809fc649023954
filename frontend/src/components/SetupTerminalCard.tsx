// The dark card that holds an installer's terminal, with a title bar.
import type { CSSProperties, ReactNode } from "react";
import { cn } from "../lib/utils";

export interface SetupTerminalCardProps {
  containerRef: (el: HTMLDivElement | null) => void;
  testId: string;
  /** Shown at the right of the title bar. */
  action?: ReactNode;
  className?: string;
}

export function SetupTerminalCard({ containerRef, testId, action, className }: SetupTerminalCardProps) {
  return (
    <div
      className={cn("min-w-0 flex-1 flex-col overflow-hidden rounded-xl border border-border bg-[#131316] shadow-sm", className)}
      // Installer output keeps the dark palette in both themes; the widget's viewport follows this.
      style={{ "--terminal-surface": "#131316" } as CSSProperties}
    >
      <div className="flex h-9 shrink-0 items-center justify-between border-b border-white/5 px-3">
        <span className="text-xs font-medium text-zinc-400">Install output</span>
        {action}
      </div>
      <div className="quillet-terminal relative min-h-0 flex-1 p-3">
        <div ref={containerRef} className="h-full w-full" data-testid={testId} />
      </div>
    </div>
  );
}
