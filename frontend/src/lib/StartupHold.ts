// Holds back a launching AI client's first output so the user sees a calm
// "Starting session..." box instead of start-up noise. Nothing is dropped:
// the text is written in one piece once the output has been quiet for a while
// or the session ends.

/** Quiet time after the last piece before the held output is shown. */
export const STARTUP_QUIET_MS = 800;

const utf8 = new TextDecoder();

export class StartupHold {
  private held = "";
  private timer: ReturnType<typeof setTimeout> | null = null;
  private holding: boolean;

  /**
   * @param write receives the held text when it is released
   * @param onRelease called once, after the release, whatever caused it
   */
  constructor(
    holding: boolean,
    private readonly write: (text: string) => unknown,
    private readonly onRelease: (reason: "quiet" | "flush") => void = () => {},
  ) {
    this.holding = holding;
  }

  get isHolding(): boolean {
    return this.holding;
  }

  /** Returns true when the piece (text or UTF-8 bytes) was held back; false means write it directly. */
  offer(piece: string | Uint8Array): boolean {
    if (!this.holding) return false;
    this.held += typeof piece === "string" ? piece : utf8.decode(piece);
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.release("quiet"), STARTUP_QUIET_MS);
    return true;
  }

  /** Writes whatever is held and stops holding. Safe to call at any time. */
  flush(): unknown {
    return this.release("flush");
  }

  /** Drops the timer without writing (the tab is going away). */
  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private release(reason: "quiet" | "flush"): unknown {
    this.cancel();
    const wasHolding = this.holding;
    this.holding = false;
    const text = this.held;
    this.held = "";
    const out = text ? this.write(text) : undefined;
    if (wasHolding) this.onRelease(reason);
    return out;
  }
}
