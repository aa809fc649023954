// The queue's headline: how far along it is, the time left or taken, one bar.
import { cn } from "../lib/utils";
import { failedCount, formatDuration, overallPercent, remainingSeconds, type InstallQueueProgress } from "../lib/installProgress";

export function overallLabel(p: InstallQueueProgress): string {
  if (p.status === "done") return "All tools installed";
  if (p.status === "error") return `${p.completedCount - failedCount(p)} of ${p.totalCount} installed`;
  return `Installing ${p.completedCount + 1} of ${p.totalCount}`;
}

export function OverallProgress({ progress: p }: { progress: InstallQueueProgress }) {
  const done = p.status === "done";
  const error = p.status === "error";
  const left = remainingSeconds(p);
  const width = done ? 100 : overallPercent(p);
  return (
    <div className="flex flex-col gap-2" data-testid="overall-progress">
      <div className="flex items-baseline justify-between gap-4 text-sm">
        <span className={cn("font-semibold", error && "text-destructive")}>{overallLabel(p)}</span>
        <span className="font-mono text-xs text-muted-foreground" data-testid="overall-time">
          {p.status === "installing" && left > 0 ? `~${formatDuration(left)}` : done ? formatDuration(p.totalElapsed) : ""}
        </span>
      </div>
      <div className="h-1.5 w-full overflow-hidden rounded-full bg-muted">
        <div
          role="progressbar"
          aria-valuenow={width}
          aria-valuemin={0}
          aria-valuemax={100}
          className={cn("h-1.5 rounded-full transition-[width] duration-1000 ease-out", error ? "bg-destructive" : "bg-pink")}
          style={{ width: `${width}%` }}
        />
      </div>
    </div>
  );
}
