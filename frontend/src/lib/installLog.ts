// The plain-text record of one install run, for "Copy log": terminal escape
// sequences removed, carriage-return redraws reduced to what stayed on screen,
// the administrator password cut out wherever it appears.

// CSI (ESC [ … final), OSC (ESC ] … BEL or ESC \), and two-byte escapes.
const ANSI = /\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b[@-Z\\-_]/g;

export function stripAnsi(text: string): string {
  return text.replace(ANSI, "");
}

/** Turns terminal output into the lines a reader saw: "\r" overwrites, "\r\n" ends a line. */
export function plainLines(text: string): string {
  return stripAnsi(text)
    .replace(/\r\n/g, "\n")
    .split("\n")
    .map((line) => {
      const parts = line.split("\r");
      return parts[parts.length - 1] === "" && parts.length > 1 ? parts[parts.length - 2] : parts[parts.length - 1];
    })
    .join("\n");
}

/** Log size kept per run; the oldest output goes first once it is reached. */
const MAX_LOG_CHARS = 2_000_000;

export class InstallLog {
  private text = "";

  append(piece: string): void {
    this.text += piece;
    if (this.text.length > MAX_LOG_CHARS) this.text = this.text.slice(this.text.length - MAX_LOG_CHARS);
  }

  clear(): void {
    this.text = "";
  }

  /** Cuts the secret out of what is kept, so it can be forgotten afterwards. */
  scrub(secret: string): void {
    if (secret !== "") this.text = this.text.split(secret).join("");
  }

  /** The run as plain text; every occurrence of the secret is removed. */
  plain(secret = ""): string {
    const raw = secret === "" ? this.text : this.text.split(secret).join("");
    const out = plainLines(raw);
    return secret === "" ? out : out.split(secret).join("");
  }
}
