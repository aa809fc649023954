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

export interface AuthPlan {
  id: number;
  name: string;
  price_cents: number;
  storage_limit_gb: number | null;
}

export interface AuthStorage {
  bytes_stored: number;
  last_checked_at: string | null;
}

/** The signed-in user with plan and storage; either may be null. */
export interface UserInfo {
  user: AuthUser;
  plan: AuthPlan | null;
  storage: AuthStorage | null;
}

/** The workspace boundary as the Protections page shows it. */
export interface BoundaryInfo {
  /** Where AI tools may write besides the workspace, the home folder shown as "~". */
  places: string[] | null;
  /** Why this system cannot enforce the boundary; "" when it can. */
  unavailable: string;
  /** What this system's kernel lacks for a full boundary; "" when nothing. */
  shortfall: string;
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


/** One tab kept by the last run. */
export interface SavedTab {
  id: string;
  /** "terminal" or "chat". */
  kind: string;
  title: string;
  /** The folder its shell was in; "" when unknown or gone. */
  folder: string;
  /** "claude", "codex", "opencode" or "" for a plain shell. */
  aiTool: string;
  launch: string;
  chatSessionId: string;
  /** What the terminal showed, as terminal output (colours included). */
  screen: string;
  /** Milliseconds since the epoch. */
  savedAt: number;
}

/** What LoadSavedTabs gives: the kept tabs in order, the active one, and a notice ("" for none). */
export interface RestoredTabs {
  tabs: SavedTab[] | null;
  activeId: string;
  notice: string;
}
