// Records the backend returns. Keys are the backend's JSON keys; optional
// fields are the ones the backend leaves out when empty.

export interface DepsReadyStatus {
  ready: boolean;
  xcodeInstalled: boolean;
  /** Ids found missing, in catalogue order; null when none. */
  missing: string[] | null;
}

export interface Dependency {
  id: string;
  name: string;
  /** "checking", "installed", "missing", "installing" or "failed". */
  status: string;
  version?: string;
  [key: string]: unknown;
}

export interface BundledSkill {
  id: string;
  name: string;
  description: string;
  category: string;
  comingSoon?: boolean;
  installCommand?: string;
  cliCommand?: string;
  commandFile?: string;
  brewPackage?: string;
  updateCommand?: string;
  [key: string]: unknown;
}

export interface AuthUser {
  id: string;
  email: string;
  name: string;
  email_verified: boolean;
  plan_id: number;
  created_at: string;
  [key: string]: unknown;
}

export interface UpdateInfo {
  available: boolean;
  version: string;
  currentVersion: string;
  size: number;
  releaseNotes: string;
  url: string;
  sha256: string;
}

/** One row of ListDirectory: folders first, then by name ignoring case; hidden entries left out. */
/** One item of the user's Trash; `originalPath` and `removedAt` are "" when unknown. */
export interface TrashedItem {
  name: string;
  originalPath: string;
  /** Local time "YYYY-MM-DDThh:mm:ss". */
  removedAt: string;
  size: number;
  isDir: boolean;
  id: string;
}

export interface FileEntry {
  name: string;
  path: string;
  isDir: boolean;
}

/** A Claude slash command from ~/.claude/commands; id and name are the file name without ".md". */
export interface CommandInfo {
  id: string;
  name: string;
  description: string;
}

/** An alias of the managed block in the user's shell start-up file. */
export interface ShellAlias {
  name: string;
  command: string;
}

export interface SuggestedAlias {
  name: string;
  command: string;
  description: string;
  skillId: string;
}

// Records whose screens are not built yet; narrowed when a screen reads them.
export type UserInfo = Record<string, unknown>;
