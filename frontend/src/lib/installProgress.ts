// Arithmetic of an install queue's progress as the setup screens show it:
// durations, the overall percentage, the time left and one row's own bar.

/** One "setup:queue-progress" record. */
export interface InstallQueueProgress {
  currentDepId?: string;
  currentDepName?: string;
  completedCount: number;
  totalCount: number;
  currentElapsed: number;
  currentEstimate: number;
  totalElapsed: number;
  totalEstimate: number;
  /** "installing" while running; "done" or "error" in the final record. */
  status: string;
  /** Ids that failed or were skipped; null while none. */
  failedDeps?: string[] | null;
}

/** Seconds an install is expected to take when the backend has no estimate for it. */
export const DEFAULT_ESTIMATE_SECONDS = 30;

/**
 * The current entry never counts as more than this share of a step until the
 * queue reports it done: an estimate that runs out must not look finished.
 */
const CURRENT_SHARE_CAP = 0.95;

/** "45s", "2m 5s" or "3m". */
export function formatDuration(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  if (s < 60) return `${s}s`;
  const m = Math.floor(s / 60);
  const rest = s % 60;
  return rest === 0 ? `${m}m` : `${m}m ${rest}s`;
}

/** Overall progress of a queue in percent, 0 to 100. */
export function overallPercent(p: InstallQueueProgress): number {
  if (!(p.totalCount > 0)) return 0;
  const share = p.currentEstimate > 0 ? Math.min(p.currentElapsed / p.currentEstimate, CURRENT_SHARE_CAP) : 0;
  return Math.min(100, Math.round(((p.completedCount + share) / p.totalCount) * 100));
}

/** Seconds left by the estimates, never below zero. */
export function remainingSeconds(p: InstallQueueProgress): number {
  return Math.max(0, p.totalEstimate - p.totalElapsed);
}

/** A row's own bar: elapsed against its estimate, capped at 95 %. */
export function rowPercent(elapsed: number, estimate: number): number {
  if (!(estimate > 0)) return 0;
  return Math.max(0, Math.min(95, Math.round((elapsed / estimate) * 100)));
}

export function isFinal(p: InstallQueueProgress | null | undefined): boolean {
  return p?.status === "done" || p?.status === "error";
}

export function failedCount(p: InstallQueueProgress): number {
  return p.failedDeps?.length ?? 0;
}
