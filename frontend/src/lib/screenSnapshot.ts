// What a tab keeps of its screen for the next start, and the line that marks where the kept
// part ends when it comes back.

/** Lines kept per tab: the widget's own scrollback. */
export const KEPT_LINES = 5000;
/** The backend refuses more than this per tab (UTF-8 bytes). */
export const MAX_SCREEN_BYTES = 2 * 1024 * 1024;

const encoder = new TextEncoder();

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
