// Decides when a tab's screen is kept while its output arrives: soon after a burst ends, and at
// most once per KEEP_INTERVAL_MS during a steady flood, so a crash loses at most that much and a
// flood pays for one snapshot every few seconds, never one per piece of output.

/**
 * The longest stretch of output a crash may lose. Each keep serialises up to 5,000 lines (tens
 * of milliseconds for a full buffer), so keeping more often would cost a flood visibly.
 */
export const KEEP_INTERVAL_MS = 5000;
/** Output usually comes in bursts (a command's answer, a prompt): keep once the burst is over. */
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
  private closed = false;

  constructor(
    private readonly keep: () => void,
    private readonly clock: KeeperClock = realClock,
  ) {}

  /** Output reached the screen: a keep is due within KEEP_INTERVAL_MS. */
  changed(): void {
    if (this.closed || this.timer !== null) return;
    const wait = Math.max(KEEP_SETTLE_MS, this.lastKept + KEEP_INTERVAL_MS - this.clock.now());
    this.timer = this.clock.setTimeout(() => this.run(), wait);
  }

  /** Keeps at once when a keep is due (the page is going away). */
  flush(): void {
    if (this.timer === null) return;
    this.clock.clearTimeout(this.timer);
    this.run();
  }

  /** Stops for good; nothing more is kept. */
  close(): void {
    this.closed = true;
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
  }

  private run(): void {
    this.timer = null;
    if (this.closed) return;
    this.lastKept = this.clock.now();
    this.keep();
  }
}
