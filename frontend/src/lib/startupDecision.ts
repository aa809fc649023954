// Decides, once per page life, whether the first-run wizard or the main
// workspace opens. A machine that already has every tool and an AI client
// goes straight to the workspace even if setup never completed.
import type { DepsReadyStatus } from "../backend/app";
import type { ClientId } from "../stores/clientStore";

export interface StartupBackend {
  IsSetupComplete(): Promise<boolean>;
  AreDepsReady(): Promise<DepsReadyStatus>;
  CheckCommandExists(command: string): Promise<boolean>;
  GetSetupWorkspace(): Promise<string>;
}

export interface StartupClients {
  load(): Promise<void>;
  get(): { selectedClient: ClientId };
  changeClient(id: ClientId): Promise<void>;
}

export interface StartupOutcome {
  setupComplete: boolean;
  missingDependencies: boolean;
  workspacePath: string;
  /**
   * Present when the tools were not checked before the decision: settles with
   * whether some are missing (null when the check failed). The workspace opens
   * without waiting for it, since the check can take a while.
   */
  laterDependencyCheck?: Promise<boolean | null>;
}

const CLIENT_ORDER: ClientId[] = ["claude", "codex"];

/**
 * How long after a completed setup's workspace opens the tools are checked. The check starts
 * dozens of programs (a version manager's shims are chains of shells each); the first seconds
 * belong to the first terminal and what the user runs in it. Only a warning waits for it.
 */
export const LATER_CHECK_DELAY_MS = 5000;

export interface StartupOptions {
  laterCheckDelayMs?: number;
}

export async function decideStartup(
  backend: StartupBackend,
  clients: StartupClients,
  { laterCheckDelayMs = LATER_CHECK_DELAY_MS }: StartupOptions = {},
): Promise<StartupOutcome> {
  let setupComplete = await backend.IsSetupComplete();
  let missingDependencies = false;
  let depsChecked = false;
  let installed: ClientId[] = [];

  if (!setupComplete) {
    const [deps, ...found] = await Promise.all([
      backend.AreDepsReady(),
      ...CLIENT_ORDER.map((c) => backend.CheckCommandExists(c)),
    ]);
    installed = CLIENT_ORDER.filter((_, i) => found[i] === true);
    const ready = deps?.ready === true;
    setupComplete = ready && installed.length > 0;
    missingDependencies = !ready;
    depsChecked = true;
  }

  if (!setupComplete) return { setupComplete, missingDependencies, workspacePath: "" };

  // The workspace is read before the workspace opens so the first tab starts there.
  const workspacePath = (await backend.GetSetupWorkspace()) ?? "";
  await clients.load();
  if (installed.length > 0 && !installed.includes(clients.get().selectedClient)) {
    await clients.changeClient(installed[0]);
  }
  if (!depsChecked) {
    // Only the missing-tools warning depends on this answer.
    const laterDependencyCheck = afterDelay(laterCheckDelayMs, () => backend.AreDepsReady()).then(
      (deps) => deps?.ready !== true,
      (err) => {
        console.error("tool check failed:", err);
        return null;
      },
    );
    return { setupComplete, missingDependencies, workspacePath, laterDependencyCheck };
  }
  return { setupComplete, missingDependencies, workspacePath };
}

function afterDelay<T>(ms: number, work: () => Promise<T>): Promise<T> {
  if (ms <= 0) return work();
  return new Promise<void>((resolve) => setTimeout(resolve, ms)).then(work);
}
