import { describe, expect, it, vi } from "vitest";
import { LATER_CHECK_DELAY_MS, decideStartup } from "./startupDecision";
import { createClientStore } from "../stores/clientStore";

interface Answers {
  setupComplete: boolean;
  depsReady: boolean;
  installed: readonly string[];
  defaultClient?: string;
  workspace?: string;
}

function fixture(a: Answers) {
  const prefs: Record<string, string> = a.defaultClient ? { defaultClient: a.defaultClient } : {};
  const saved: [string, string][] = [];
  const backend = {
    IsSetupComplete: vi.fn(async () => a.setupComplete),
    AreDepsReady: vi.fn(async () => ({ ready: a.depsReady, xcodeInstalled: true, missing: a.depsReady ? null : ["homebrew"] })),
    CheckCommandExists: vi.fn(async (c: string) => a.installed.includes(c)),
    GetSetupWorkspace: vi.fn(async () => a.workspace ?? "/home/u/quillet"),
  };
  const clients = createClientStore({
    GetPreference: async (k) => prefs[k] ?? "",
    SavePreference: async (k, v) => {
      saved.push([k, v]);
    },
  });
  return { backend, clients, saved };
}

const now = { laterCheckDelayMs: 0 };

describe("decideStartup", () => {
  it.each([
    // name, answers, setupComplete, missingDependencies, selected client, saved defaultClient
    ["complete setup file, tools ready", { setupComplete: true, depsReady: true, installed: [] }, true, false, "claude", null],
    ["complete setup file, homebrew missing", { setupComplete: true, depsReady: false, installed: [] }, true, true, "claude", null],
    ["complete setup file keeps the stored client", { setupComplete: true, depsReady: true, installed: [], defaultClient: "codex" }, true, false, "codex", null],
    ["no setup file, all tools and only codex", { setupComplete: false, depsReady: true, installed: ["codex"] }, true, false, "codex", "codex"],
    ["no setup file, stored claude but only codex", { setupComplete: false, depsReady: true, installed: ["codex"], defaultClient: "claude" }, true, false, "codex", "codex"],
    ["no setup file, stored codex and both installed", { setupComplete: false, depsReady: true, installed: ["claude", "codex"], defaultClient: "codex" }, true, false, "codex", null],
    ["no setup file, tools ready but no client", { setupComplete: false, depsReady: true, installed: [] }, false, false, "claude", null],
    ["no setup file, client but tools missing", { setupComplete: false, depsReady: false, installed: ["claude"] }, false, true, "claude", null],
  ] as const)("%s", async (_name, answers, complete, missing, client, savedClient) => {
    const { backend, clients, saved } = fixture(answers as Answers);
    const outcome = await decideStartup(backend, clients, now);
    expect(outcome.setupComplete).toBe(complete);
    const later = outcome.laterDependencyCheck ? await outcome.laterDependencyCheck : outcome.missingDependencies;
    expect(later).toBe(missing);
    expect(clients.get().selectedClient).toBe(client);
    expect(saved).toEqual(savedClient ? [["defaultClient", savedClient]] : []);
    if (complete) expect(outcome.workspacePath).toBe("/home/u/quillet");
  });

  it("asks whether tools are ready only once", async () => {
    for (const setupComplete of [true, false]) {
      const { backend, clients } = fixture({ setupComplete, depsReady: true, installed: ["claude"] });
      await (await decideStartup(backend, clients, now)).laterDependencyCheck;
      expect(backend.AreDepsReady).toHaveBeenCalledTimes(1);
    }
  });

  it("does not look for clients when the setup file says complete", async () => {
    const { backend, clients } = fixture({ setupComplete: true, depsReady: true, installed: ["claude"] });
    await decideStartup(backend, clients, now);
    expect(backend.CheckCommandExists).not.toHaveBeenCalled();
  });

  it("opens the workspace of a completed setup even when the tool check fails", async () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    const { backend, clients } = fixture({ setupComplete: true, depsReady: true, installed: [] });
    backend.AreDepsReady.mockRejectedValueOnce(new Error("unknown method: AreDepsReady"));
    const outcome = await decideStartup(backend, clients, now);
    expect(outcome).toMatchObject({ setupComplete: true, missingDependencies: false, workspacePath: "/home/u/quillet" });
    await expect(outcome.laterDependencyCheck).resolves.toBeNull();
    spy.mockRestore();
  });

  it("does not wait for a slow tool check before opening a completed setup", async () => {
    const { backend, clients } = fixture({ setupComplete: true, depsReady: false, installed: [] });
    let answer!: (v: { ready: boolean; xcodeInstalled: boolean; missing: string[] | null }) => void;
    backend.AreDepsReady.mockReturnValueOnce(new Promise((r) => (answer = r)));
    const outcome = await decideStartup(backend, clients, now);
    expect(outcome.setupComplete).toBe(true);
    answer({ ready: false, xcodeInstalled: true, missing: ["homebrew"] });
    await expect(outcome.laterDependencyCheck).resolves.toBe(true);
  });

  it("checks a completed setup's tools only once its first seconds are over", async () => {
    vi.useFakeTimers();
    try {
      const { backend, clients } = fixture({ setupComplete: true, depsReady: false, installed: [] });
      const outcome = await decideStartup(backend, clients);
      expect(outcome.setupComplete).toBe(true);
      await vi.advanceTimersByTimeAsync(LATER_CHECK_DELAY_MS - 1);
      expect(backend.AreDepsReady).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(backend.AreDepsReady).toHaveBeenCalledTimes(1);
      await expect(outcome.laterDependencyCheck).resolves.toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it("propagates a bridge failure so the page stays on its loading area", async () => {
    const { backend, clients } = fixture({ setupComplete: true, depsReady: true, installed: [] });
    backend.IsSetupComplete.mockRejectedValueOnce(new Error("connection to quillet lost"));
    await expect(decideStartup(backend, clients, now)).rejects.toThrow("connection to quillet lost");
  });
});
