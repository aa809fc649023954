// How Trash items read in the "Recently removed" list.

/** "0 bytes", "1 byte", "12 KB", "3.4 MB" (1000-based, as file managers show them). */
export function formatSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return "";
  if (bytes < 1000) return bytes === 1 ? "1 byte" : `${bytes} bytes`;
  const units = ["KB", "MB", "GB", "TB"];
  let value = bytes / 1000;
  let unit = 0;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    unit++;
  }
  return `${value < 10 ? value.toFixed(1).replace(/\.0$/, "") : Math.round(value)} ${units[unit]}`;
}

/** Parses the Trash's local "YYYY-MM-DDThh:mm:ss"; null when unknown or malformed. */
export function parseRemovedAt(removedAt: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$/.exec(removedAt);
  if (!m) return null;
  const [, y, mo, d, h, mi, s] = m.map(Number);
  const date = new Date(y, mo - 1, d, h, mi, s);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** "just now", "5 minutes ago", "3 hours ago", "yesterday", "4 days ago", or the date. */
export function formatRemovedAt(removedAt: string, now: Date = new Date()): string {
  const when = parseRemovedAt(removedAt);
  if (!when) return "date unknown";
  const seconds = Math.round((now.getTime() - when.getTime()) / 1000);
  if (seconds < 60) return "just now";
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return minutes === 1 ? "1 minute ago" : `${minutes} minutes ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return hours === 1 ? "1 hour ago" : `${hours} hours ago`;
  const days = Math.floor(hours / 24);
  if (days === 1) return "yesterday";
  if (days < 7) return `${days} days ago`;
  return when.toLocaleDateString(undefined, { year: "numeric", month: "short", day: "numeric" });
}

/** The folder an item came from, with the home folder written as "~". */
export function displayFolder(originalPath: string, home: string): string {
  const slash = originalPath.lastIndexOf("/");
  const folder = slash <= 0 ? "/" : originalPath.slice(0, slash);
  const base = home.replace(/\/+$/, "");
  if (base && (folder === base || folder.startsWith(base + "/"))) return "~" + folder.slice(base.length);
  return folder;
}

/** True when the path is the workspace or inside it. */
export function isInsideFolder(path: string, folder: string): boolean {
  const base = folder.replace(/\/+$/, "");
  return base !== "" && (path === base || path.startsWith(base + "/"));
}
