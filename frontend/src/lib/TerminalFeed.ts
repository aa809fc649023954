// Feeds a terminal widget from the bridge's output events.
//
// The pieces of one delivery (the reader hands them over one PTY read at a
// time) are joined and written to the widget in one large write, at the end
// of the task that delivered them: the widget's cost is per write, not per
// byte, for small pieces.
//
// Flow control: the bridge acknowledges a delivery once the promises its
// handlers return have settled, and the backend stops reading a flooding
// child once too much is unacknowledged. Waiting for the widget's write
// callback on every delivery would cost a timer turn per delivery, so a piece
// is acknowledged at once while the widget's backlog (text handed over but not
// yet parsed) is small; above `backlogLimit` the promise settles only when
// the widget has parsed the write holding the piece. The widget's backlog thus
// stays below the limit plus what the backend lets be unacknowledged.

/** The widget's write: `done` runs once the text has been parsed. */
export type WidgetWrite = (text: string, done: () => void) => void;

/** Text the widget may have waiting before deliveries wait for it (UTF-16 units). */
export const DEFAULT_BACKLOG_LIMIT = 1 << 20;

export class TerminalFeed {
  private pieces: string[] = [];
  private batch: Promise<void> | null = null;
  private backlog = 0;
  private closed = false;
  private readonly unsettled = new Set<() => void>();

  constructor(
    private readonly widgetWrite: WidgetWrite,
    private readonly backlogLimit = DEFAULT_BACKLOG_LIMIT,
  ) {}

  /** Text the widget has been given (or will be, this task) and not yet parsed. */
  get pending(): number {
    return this.backlog;
  }

  /**
   * Queues `text` for the widget, after everything queued before. Returns a
   * promise to wait for when the widget is behind, otherwise nothing.
   */
  offer(text: string): Promise<void> | undefined {
    if (this.closed || text === "") return undefined;
    this.pieces.push(text);
    this.backlog += text.length;
    const parsed = (this.batch ??= this.scheduleBatch());
    return this.backlog > this.backlogLimit ? parsed : undefined;
  }

  /** Queues `text` and returns a promise that settles once it is parsed. */
  write(text: string): Promise<void> {
    if (this.closed || text === "") return Promise.resolve();
    this.offer(text);
    return this.batch ?? Promise.resolve();
  }

  /** The widget is going away: settles every outstanding promise and drops what is queued. */
  close(): void {
    this.closed = true;
    this.pieces = [];
    for (const settle of this.unsettled) settle();
    this.unsettled.clear();
  }

  private scheduleBatch(): Promise<void> {
    return new Promise<void>((resolve) => {
      this.unsettled.add(resolve);
      queueMicrotask(() => {
        const text = this.pieces.join("");
        this.pieces = [];
        this.batch = null;
        if (this.closed) return resolve();
        this.widgetWrite(text, () => {
          this.backlog -= text.length;
          this.unsettled.delete(resolve);
          resolve();
        });
      });
    });
  }
}
