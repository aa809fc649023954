// What the page does once the first-run wizard has recorded the setup: which
// AI clients still need installing, whether tools are missing, and when the
// clients' installs may start.
import type { DepsReadyStatus } from "../backend/types";

/** What the wizard hands to the page when it finishes. */
export interface OnboardingResult {
  workspacePath: string;
  /** The dependency queue was still running when the user moved on. */
  depsInstalling: boolean;
  /** AI clients the user chose, in order. */
  selectedTools: string[];
}

export interface HandOverBackend {
  CheckCommandExists(command: string): Promise<boolean>;
  AreDepsReady(): Promise<DepsReadyStatus>;
}

export interface HandOverOutcome {
  /** New value of "missing dependencies", or null when it was not checked. */
  missingDependencies: boolean | null;
  /** AI clients to install in the background, in order. */
  aiInstalls: string[];
  /** Start them at once; otherwise they wait for the running queue to end. */
  startAIInstallsNow: boolean;
}

const AI_CLIENTS = new Set(["claude", "codex"]);

export async function handOver(
  backend: HandOverBackend,
  clients: { load(): Promise<void> },
  result: OnboardingResult,
): Promise<HandOverOutcome> {
  const chosen = [...new Set(result.selectedTools.filter((id) => AI_CLIENTS.has(id)))];
  const found = await Promise.all(chosen.map((id) => backend.CheckCommandExists(id).catch(() => false)));
  const aiInstalls = chosen.filter((_, i) => found[i] !== true);

  let missingDependencies: boolean | null = null;
  let startAIInstallsNow = false;
  if (result.depsInstalling || aiInstalls.length > 0) {
    const deps = await backend.AreDepsReady().catch(() => null);
    const ready = deps?.ready === true;
    if (deps) missingDependencies = !ready;
    // With no queue running there is no end to wait for: missing tools then must not hold the clients back.
    startAIInstallsNow = ready || !result.depsInstalling;
  }
  await clients.load().catch(() => {});
  return { missingDependencies, aiInstalls, startAIInstallsNow };
}
