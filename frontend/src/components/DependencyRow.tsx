// One developer tool in the installer's list.
import { Check, Circle, Loader2, RotateCw, X } from "lucide-react";
import type { Dependency } from "../backend/types";
import { formatDuration, rowPercent } from "../lib/installProgress";
import { cn } from "../lib/utils";

export interface DependencyRowProps {
  row: Dependency;
  index: number;
  current: boolean;
  elapsed: number;
  estimate: number;
  /** Offered on failed rows once the queue has ended. */
  onRetry?: () => void;
}

function StatusIcon({ status }: { status: string }) {
  if (status === "installed") return <Check className="size-4 text-pink" aria-label="installed" />;
  if (status === "checking" || status === "installing") return <Loader2 className="size-4 animate-spin text-pink" aria-label={status} />;
  if (status === "failed") return <X className="size-4 text-destructive" aria-label="failed" />;
  return <Circle className="size-4 text-muted-foreground/50" aria-label={status} />;
}

export function DependencyRow({ row, index, current, elapsed, estimate, onRetry }: DependencyRowProps) {
  const installing = row.status === "installing";
  const description = typeof row.description === "string" ? row.description : "";
  return (
    <li
      data-testid={`dep-row-${row.id}`}
      data-status={row.status}
      className={cn(
        "flex animate-card-fade-up items-center gap-3 rounded-lg px-3 py-2 transition-colors",
        current && "bg-accent",
      )}
      style={{ animationDelay: `${index * 30}ms` }}
    >
      <span className="flex size-5 shrink-0 items-center justify-center">
        <StatusIcon status={row.status} />
      </span>
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-medium">{row.name}</div>
        <div className="truncate text-xs text-muted-foreground">
          {installing ? `${formatDuration(elapsed)} / ~${formatDuration(estimate)}` : description}
        </div>
        {installing && (
          <div className="mt-1.5 h-1 w-full max-w-[180px] overflow-hidden rounded-full bg-muted">
            <div
              className="h-full rounded-full bg-pink transition-[width] duration-1000 ease-out"
              data-testid="row-bar"
              style={{ width: `${rowPercent(elapsed, estimate)}%` }}
            />
          </div>
        )}
      </div>
      {onRetry ? (
        <button
          type="button"
          onClick={onRetry}
          className="flex shrink-0 cursor-pointer items-center gap-1 rounded-md px-2 py-1 text-xs font-medium text-pink hover:bg-pink/10"
        >
          <RotateCw className="size-3" aria-hidden />
          Retry
        </button>
      ) : (
        row.version && (
          <span className="max-w-[120px] shrink-0 truncate font-mono text-[11px] text-muted-foreground" title={row.version}>
            {row.version}
          </span>
        )
      )}
    </li>
  );
}
