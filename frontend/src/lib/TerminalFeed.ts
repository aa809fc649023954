// Feeds a terminal widget from the bridge's output events.
//
// Output comes as text, or (from the browser shell) as UTF-8 bytes the widget
// decodes itself. The pieces one task offers are written at the end of that
// task, text pieces next to each other joined into one write: the widget's
// cost is per write, not per byte, for small pieces.
//
// Flow control: the bridge acknowledges a delivery once the promises its
// handlers return have settled, and the backend stops reading a flooding
// child once too much is unacknowledged. Waiting for the widget's write
// callback on every delivery would cost a timer turn per delivery, so a piece
// is acknowledged at once while the widget's backlog (text handed over but not
// yet parsed) is small; above `backlogLimit` the promise settles only when
// the widget has parsed the write holding the piece. The widget's backlog thus
// stays below the limit plus what the backend lets be unacknowledged.
//
// A feed made with `join: false` writes each piece at once, in the caller's
// turn, under the same backlog rule: for views whose writes must land in step
// with other calls on the widget (a reset between two runs' output).

/** Terminal output: text, or UTF-8 bytes. */
export type Output = string | Uint8Array;

/** The widget's write: `done` runs once the data has been parsed. Writes are parsed in order. */
export type WidgetWrite = (data: Output, done?: () => void) => void;

/** Output the widget may have waiting before deliveries wait for it (UTF-16 units or bytes). */
export const DEFAULT_BACKLOG_LIMIT = 1 << 20;

export interface FeedOptions {
  /** Joins what one task offers into one write at the end of the task (the default), or writes each piece at once. */
  join?: boolean;
}

export class TerminalFeed {
  private pieces: Output[] = [];
  private batch: Promise<void> | null = null;
  private backlog = 0;
  private closed = false;
  private readonly unsettled = new Set<() => void>();
  private readonly join: boolean;

  constructor(
    private readonly widgetWrite: WidgetWrite,
    private readonly backlogLimit = DEFAULT_BACKLOG_LIMIT,
    { join = true }: FeedOptions = {},
  ) {
    this.join = join;
  }

  /** Output the widget has been given (or will be, this task) and not yet parsed. */
  get pending(): number {
    return this.backlog;
  }

  /**
   * Queues `data` for the widget, after everything queued before. Returns a
   * promise to wait for when the widget is behind, otherwise nothing.
   */
  offer(data: Output): Promise<void> | undefined {
    if (this.closed || data.length === 0) return undefined;
    this.backlog += data.length;
    const wait = this.backlog > this.backlogLimit;
    if (!this.join) return this.writeNow(data, wait);
    this.pieces.push(data);
    const parsed = (this.batch ??= this.scheduleBatch());
    return wait ? parsed : undefined;
  }

  /** Queues `text` and returns a promise that settles once it is parsed. */
  write(text: string): Promise<void> {
    if (this.closed || text === "") return Promise.resolve();
    if (!this.join) {
      this.backlog += text.length;
      return this.writeNow(text, true) ?? Promise.resolve();
    }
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

  /** Hands `data` to the widget now; with `wait`, returns a promise that settles once it is parsed. */
  private writeNow(data: Output, wait: boolean): Promise<void> | undefined {
    const size = data.length;
    let settle: (() => void) | null = null;
    const parsed = wait ? new Promise<void>((resolve) => this.unsettled.add((settle = resolve))) : undefined;
    this.widgetWrite(data, () => {
      this.backlog -= size;
      if (!settle) return;
      this.unsettled.delete(settle);
      settle();
    });
    return parsed;
  }

  private scheduleBatch(): Promise<void> {
    return new Promise<void>((resolve) => {
      this.unsettled.add(resolve);
      queueMicrotask(() => {
        const writes = joinText(this.pieces);
        this.pieces = [];
        this.batch = null;
        if (this.closed) return resolve();
        const size = writes.reduce((n, w) => n + w.length, 0);
        // The widget parses writes in order: the last one's callback covers them all.
        writes.forEach((data, i) =>
          this.widgetWrite(
            data,
            i < writes.length - 1
              ? undefined
              : () => {
                  this.backlog -= size;
                  this.unsettled.delete(resolve);
                  resolve();
                },
          ),
        );
      });
    });
  }
}

/** The pieces as writes: text next to text joined, bytes as they are. */
function joinText(pieces: Output[]): Output[] {
  const writes: Output[] = [];
  let text: string[] = [];
  for (const piece of pieces) {
    if (typeof piece === "string") {
      text.push(piece);
      continue;
    }
    if (text.length > 0) writes.push(text.join(""));
    text = [];
    writes.push(piece);
  }
  if (text.length > 0) writes.push(text.join(""));
  return writes;
}
