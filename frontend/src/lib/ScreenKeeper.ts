// Decides when a tab's screen is kept while its output arrives: once a burst is over, and at
// most once per KEEP_INTERVAL_MS during a steady flood, so a crash loses at most that much and a
// flood pays for one snapshot every few seconds, never one per piece of output. A flood shorter
// than the interval pays nothing while it runs: its snapshot waits for the quiet after it.

/**
 * The longest stretch of output a crash may lose. Each keep serialises up to 5,000 lines (tens
 * of milliseconds for a full buffer), so keeping more often would cost a flood visibly.
 */
export const KEEP_INTERVAL_MS = 5000;
/** Output usually comes in bursts (a command's answer, a prompt): keep once it has been quiet this long. */
export const KEEP_SETTLE_MS = 400;

export interface KeeperClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const realClock: KeeperClock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

export class ScreenKeeper {
  private timer: unknown = null;
  private lastKept = -Infinity;
  /** When the oldest output not yet kept arrived, and the newest; null when all is kept. */
  private firstUnkept: number | null = null;
  private lastChange = 0;
  private closed = false;

  constructor(
    private readonly keep: () => void,
    private readonly clock: KeeperClock = realClock,
  ) {}

  /** Output reached the screen: it is kept once quiet, and within KEEP_INTERVAL_MS at the latest. */
  changed(): void {
    if (this.closed) return;
    this.lastChange = this.clock.now();
    if (this.firstUnkept === null) this.firstUnkept = this.lastChange;
    if (this.timer === null) this.arm();
  }

  /** Keeps at once when output is waiting to be kept (the page is going away). */
  flush(): void {
    if (this.firstUnkept === null || this.closed) return;
    this.run();
  }

  /** Stops for good; nothing more is kept. */
  close(): void {
    this.closed = true;
    this.cancel();
  }

  /** When the waiting output is due: after the quiet or at the deadline, never sooner than the interval allows. */
  private dueAt(): number {
    const first = this.firstUnkept ?? this.lastChange;
    const quiet = this.lastChange + KEEP_SETTLE_MS;
    const deadline = first + KEEP_INTERVAL_MS;
    return Math.max(this.lastKept + KEEP_INTERVAL_MS, Math.min(quiet, deadline));
  }

  private arm(): void {
    // One timer per quiet stretch: changes during it only move the time it checks against.
    this.timer = this.clock.setTimeout(() => this.check(), Math.max(0, this.dueAt() - this.clock.now()));
  }

  private check(): void {
    this.timer = null;
    if (this.closed || this.firstUnkept === null) return;
    if (this.clock.now() >= this.dueAt()) this.run();
    else this.arm();
  }

  private cancel(): void {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
  }

  private run(): void {
    this.cancel();
    this.lastKept = this.clock.now();
    this.firstUnkept = null;
    this.keep();
  }
}
