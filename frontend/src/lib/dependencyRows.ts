// The rows of the dependency screen and what the screen derives from them.
import type { Dependency } from "../backend/types";
import { isMacPlatform } from "./platformWords";

/**
 * The platform's words for the two rows that differ: the build tools Homebrew needs and
 * Homebrew itself. The backend's check sends the same words (its setup platform); the page
 * knows them too so the rows read right before the first check has answered.
 */
export const PLATFORM_ROW_WORDS = {
  mac: { toolsName: "Xcode Command Line Tools", toolsDescription: "Apple developer tools", homebrewDescription: "macOS package manager" },
  linux: { toolsName: "Build tools", toolsDescription: "Compiler, make, curl and git", homebrewDescription: "Package manager for developer tools" },
} as const;

/** Rows shown before the first check has reported, in this platform's words. */
export function initialRows(mac: boolean = isMacPlatform()): readonly Dependency[] {
  const words = PLATFORM_ROW_WORDS[mac ? "mac" : "linux"];
  return [
    { id: "homebrew", name: "Homebrew", description: words.homebrewDescription, status: "unchecked" },
    { id: "xcode-tools", name: words.toolsName, description: words.toolsDescription, status: "unchecked" },
    ...COMMON_ROWS,
  ];
}

const COMMON_ROWS: readonly Dependency[] = [
  { id: "git", name: "Git", description: "Version control", status: "unchecked" },
  { id: "go", name: "Go", description: "Build toolchain for bundled utilities", status: "unchecked" },
  { id: "node", name: "Node.js", description: "JavaScript runtime", status: "unchecked" },
  { id: "python", name: "Python", description: "Python 3.13+ runtime", status: "unchecked" },
  { id: "uv", name: "uv", description: "Fast Python package manager", status: "unchecked" },
  { id: "ripgrep", name: "ripgrep", description: "Fast code search", status: "unchecked" },
  { id: "jq", name: "jq", description: "JSON processing", status: "unchecked" },
  { id: "nerd-font", name: "JetBrains Mono Nerd Font", description: "Terminal font with icons", status: "unchecked" },
];

/**
 * Folds one "setup:dep-status" record into the row with its id. Unknown ids
 * and malformed records change nothing. The install runners send rows with an
 * empty description; an empty text never blanks what the row already says.
 */
export function mergeDependency(rows: readonly Dependency[], record: unknown): readonly Dependency[] {
  if (record === null || typeof record !== "object") return rows;
  const r = record as Partial<Dependency>;
  const index = rows.findIndex((row) => row.id === r.id);
  if (index < 0) return rows;
  const next: Dependency = { ...rows[index] };
  for (const key of ["name", "description", "status", "version"] as const) {
    const value = r[key];
    if (typeof value === "string" && value !== "") next[key] = value;
  }
  const out = rows.slice();
  out[index] = next;
  return out;
}

/** Ids of the rows an install would cover: missing or failed. */
export function idsToInstall(rows: readonly Dependency[]): string[] {
  return rows.filter((r) => r.status === "missing" || r.status === "failed").map((r) => r.id);
}

export function failedIds(rows: readonly Dependency[]): string[] {
  return rows.filter((r) => r.status === "failed").map((r) => r.id);
}

/**
 * Ids whose install runs under sudo when a password is given. Asked of the
 * backend where it can answer (it knows the platform and whether sudo is
 * needed at all); this is the answer when it cannot.
 */
export const PASSWORD_IDS: ReadonlySet<string> = new Set(["homebrew", "git", "go", "node", "python", "uv", "ripgrep", "jq", "nerd-font"]);

export function needsPasswordByDefault(ids: readonly string[]): boolean {
  return ids.some((id) => PASSWORD_IDS.has(id));
}

/**
 * Marks the rows of a queue that was already running when the screen opened:
 * found tools installed, the rest missing, failed ones failed and the current
 * one installing.
 */
export function rowsForRunningQueue(
  rows: readonly Dependency[],
  missing: readonly string[],
  failed: readonly string[],
  currentId: string,
): readonly Dependency[] {
  return rows.map((row) => {
    let status = missing.includes(row.id) ? "missing" : "installed";
    if (failed.includes(row.id)) status = "failed";
    if (row.id === currentId) status = "installing";
    return { ...row, status };
  });
}
