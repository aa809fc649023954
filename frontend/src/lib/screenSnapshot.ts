// What a tab keeps of its screen for the next start, and the line that marks where the kept
// part ends when it comes back.

/** Lines kept per tab: the widget's own scrollback. */
export const KEPT_LINES = 5000;
/** The backend refuses more than this per tab (UTF-8 bytes). */
export const MAX_SCREEN_BYTES = 2 * 1024 * 1024;

const encoder = new TextEncoder();

/** How the serialiser puts a full-screen program's screen after the normal one. */
const ALT_SCREEN_SWITCH = "\x1b[?1049h\x1b[H";

/**
 * A full-screen program's screen (an AI client's, an editor's) is what the user last saw: it is
 * kept as ordinary lines below the rest, never as a switch into full-screen mode, which would
 * leave the new shell drawing on a screen of its own.
 */
export function flattenFullScreen(serialized: string): string {
  return serialized.replace(ALT_SCREEN_SWITCH, "\r\n");
}

/**
 * The last KEPT_LINES lines as terminal output (`serialize(scrollback)` gives the screen plus
 * that many scrollback lines), with fewer lines when they would exceed MAX_SCREEN_BYTES.
 * "" when not even the visible screen fits.
 */
export function snapshotScreen(serialize: (scrollback: number) => string, rows: number): string {
  let scrollback = Math.max(0, KEPT_LINES - rows);
  for (;;) {
    const text = serialize(scrollback);
    if (encoder.encode(text).length <= MAX_SCREEN_BYTES) return text;
    if (scrollback === 0) return "";
    scrollback = Math.floor(scrollback / 2);
  }
}

function two(n: number): string {
  return String(n).padStart(2, "0");
}

/** "2026-12-18 09:05" in the user's local time. */
export function formatKeptAt(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** Written after the kept lines, before the new shell's first output: dim, on a line of its own. */
export function restoredLine(savedAt: number): string {
  return `\r\n\x1b[2mRestored — ${formatKeptAt(savedAt)}\x1b[0m\r\n`;
}

/** The little of the widget's buffer moveBelowContent reads. */
export interface BufferView {
  length: number;
  baseY: number;
  cursorY: number;
  getLine(y: number): { translateToString(trimRight?: boolean): string } | undefined;
}

/**
 * Where the "Restored" line goes: under the last line that shows something. A kept full-screen
 * program leaves the cursor inside its screen (an input box above a mode line); writing from
 * there would draw over its last rows. "" when the cursor is already on or below that line.
 */
export function moveBelowContent(buffer: BufferView): string {
  let last = buffer.length - 1;
  while (last >= 0 && (buffer.getLine(last)?.translateToString(true).trim() ?? "") === "") last--;
  const cursor = buffer.baseY + buffer.cursorY;
  if (last <= cursor) return "";
  return `\x1b[${last - buffer.baseY + 1};1H`;
}
