// Which AI client "New Chat" launches and with which permission flags. The
// command lines are built here so the terminal only ever runs what the user's
// Protections settings allow.
import { useSyncExternalStore } from "react";
import { createStore } from "../lib/createStore";
import { GetPreference, SavePreference } from "../backend/app";

export type ClientId = "claude" | "codex";

export const CLIENTS: { id: ClientId; name: string; logo: string }[] = [
  { id: "claude", name: "Claude Code", logo: "logos/claude.png" },
  { id: "codex", name: "Codex", logo: "logos/codex.png" },
];

/** Where the Claude CLI's own installer lives; piped into bash when claude is missing. */
export const CLAUDE_INSTALL_SCRIPT_URL = "https://claude.ai/install.sh";

export interface ClientState {
  selectedClient: ClientId;
  skipPermissions: boolean;
  workspaceOnly: boolean;
}

export interface PreferenceBackend {
  GetPreference(key: string): Promise<string>;
  SavePreference(key: string, value: string): Promise<void>;
}

export function normalizeClient(id: string): ClientId {
  return id === "codex" ? "codex" : "claude";
}

export function clientDisplayName(id: ClientId): string {
  return id === "codex" ? "Codex" : "Claude";
}

export function buildClientCommand(client: ClientId, state: Pick<ClientState, "skipPermissions" | "workspaceOnly">): string {
  if (client === "claude") {
    return state.skipPermissions ? "claude --dangerously-skip-permissions" : "claude --permission-mode default";
  }
  const sandbox = state.workspaceOnly ? "--sandbox workspace-write" : "--sandbox danger-full-access";
  const approval = state.skipPermissions ? "never" : "untrusted";
  return `codex --ask-for-approval ${approval} ${sandbox}`;
}

export function buildResumeCommand(client: ClientId, state: Pick<ClientState, "skipPermissions" | "workspaceOnly">): string {
  return client === "claude" ? `${buildClientCommand("claude", state)} --resume` : "codex resume";
}

/**
 * The client's own way back into its last conversation in the current folder, or into the one
 * with `sessionId` when the client reported it.
 */
export function buildContinueCommand(
  client: ClientId,
  state: Pick<ClientState, "skipPermissions" | "workspaceOnly">,
  sessionId = "",
): string {
  // Only an id of the clients' own shape is put on a command line.
  const id = /^[A-Za-z0-9][A-Za-z0-9-]{0,127}$/.test(sessionId) ? sessionId : "";
  if (client === "claude") return `${buildClientCommand("claude", state)} ${id ? `--resume ${id}` : "--continue"}`;
  return id ? `codex resume ${id}` : "codex resume --last";
}

export function installerCommand(client: ClientId): string {
  return client === "claude" ? `curl -fsSL ${CLAUDE_INSTALL_SCRIPT_URL} | bash` : "npm i -g @openai/codex";
}

/**
 * A shell line that installs the client when it is missing, then runs it.
 * The "\n" stay literal: the shell's echo turns them into line breaks.
 */
export function buildEnsuredCommand(
  client: ClientId,
  state: Pick<ClientState, "skipPermissions" | "workspaceOnly">,
  resume = false,
): string {
  return ensureThenRun(client, resume ? buildResumeCommand(client, state) : buildClientCommand(client, state));
}

/** Installs the client when it is missing, then runs `run` (a command line of that client). */
export function ensureThenRun(client: ClientId, run: string): string {
  return joinShellPieces([
    `if ! command -v ${client} >/dev/null 2>&1; then`,
    `  echo "\\n==> ${client} is not installed yet. Installing it now...\\n"`,
    `  ${installerCommand(client)} || exit $?`,
    "  rehash 2>/dev/null || true",
    "  hash -r 2>/dev/null || true",
    "fi",
    `if command -v ${client} >/dev/null 2>&1; then`,
    `  ${run}`,
    "else",
    `  echo "\\n${client} install finished, but the command is still unavailable."`,
    "fi",
  ]);
}

/**
 * Joins shell lines with "; ", except right after "then" and "else": bash
 * (and any POSIX shell) rejects "then;" as a syntax error while zsh tolerates
 * it, and the user's login shell may be either.
 */
export function joinShellPieces(pieces: string[]): string {
  return pieces.reduce((line, piece, i) => {
    if (i === 0) return piece;
    const prev = pieces[i - 1];
    const sep = /(^|\s)(then|else)$/.test(prev) ? " " : "; ";
    return line + sep + piece;
  }, "");
}

export function createClientStore(backend: PreferenceBackend) {
  const store = createStore<ClientState>({ selectedClient: "claude", skipPermissions: false, workspaceOnly: true });

  async function load(): Promise<void> {
    const [client, skip, workspaceOnly] = await Promise.all([
      backend.GetPreference("defaultClient"),
      backend.GetPreference("skipPermissions"),
      backend.GetPreference("workspaceOnly"),
    ]);
    const state = store.get();
    store.set({
      selectedClient: client ? normalizeClient(client) : state.selectedClient,
      skipPermissions: skip === "true",
      workspaceOnly: workspaceOnly !== "false",
    });
  }

  function changeClient(id: string): Promise<void> {
    const client = normalizeClient(id);
    store.set({ ...store.get(), selectedClient: client });
    return backend.SavePreference("defaultClient", client).catch(() => {});
  }

  return {
    get: store.get,
    subscribe: store.subscribe,
    load,
    changeClient,
    setSkipPermissions(on: boolean) {
      store.set({ ...store.get(), skipPermissions: on });
    },
    setWorkspaceOnly(on: boolean) {
      store.set({ ...store.get(), workspaceOnly: on });
    },
    buildClientCommand: (client: ClientId) => buildClientCommand(client, store.get()),
    buildResumeCommand: (client: ClientId) => buildResumeCommand(client, store.get()),
    buildEnsuredCommand: (client: ClientId, resume = false) => buildEnsuredCommand(client, store.get(), resume),
    /** The ensured command that takes up the client's earlier conversation. */
    buildEnsuredContinueCommand: (client: ClientId, sessionId = "") =>
      ensureThenRun(client, buildContinueCommand(client, store.get(), sessionId)),
  };
}

export type ClientStore = ReturnType<typeof createClientStore>;

export function useClientState(store: ClientStore): ClientState {
  return useSyncExternalStore(store.subscribe, store.get);
}

/** The one client store of the page. */
export const clientStore = createClientStore({ GetPreference, SavePreference });
