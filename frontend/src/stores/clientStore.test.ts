import { describe, expect, it, vi } from "vitest";
import { buildContinueCommand, buildEnsuredCommand, createClientStore, joinShellPieces, type ClientId } from "./clientStore";
import { execFileSync } from "node:child_process";

function fakeBackend(prefs: Record<string, string> = {}) {
  const saved: [string, string][] = [];
  return {
    saved,
    GetPreference: vi.fn(async (key: string) => prefs[key] ?? ""),
    SavePreference: vi.fn(async (key: string, value: string) => {
      saved.push([key, value]);
    }),
  };
}

const LAUNCH: [ClientId, boolean, boolean, string, string][] = [
  // client, skipPermissions, workspaceOnly, launch, resume
  ["claude", false, true, "claude --permission-mode default", "claude --permission-mode default --resume"],
  ["claude", false, false, "claude --permission-mode default", "claude --permission-mode default --resume"],
  ["claude", true, true, "claude --dangerously-skip-permissions", "claude --dangerously-skip-permissions --resume"],
  ["claude", true, false, "claude --dangerously-skip-permissions", "claude --dangerously-skip-permissions --resume"],
  ["codex", false, true, "codex --ask-for-approval untrusted --sandbox workspace-write", "codex resume"],
  ["codex", false, false, "codex --ask-for-approval untrusted --sandbox danger-full-access", "codex resume"],
  ["codex", true, true, "codex --ask-for-approval never --sandbox workspace-write", "codex resume"],
  ["codex", true, false, "codex --ask-for-approval never --sandbox danger-full-access", "codex resume"],
];

describe("clientStore command lines", () => {
  it.each(LAUNCH)("%s with skip=%s workspaceOnly=%s", (client, skip, wsOnly, launch, resume) => {
    const store = createClientStore(fakeBackend());
    store.setSkipPermissions(skip);
    store.setWorkspaceOnly(wsOnly);
    expect(store.buildClientCommand(client)).toBe(launch);
    expect(store.buildResumeCommand(client)).toBe(resume);
    expect(store.buildEnsuredCommand(client)).toContain(`; fi; if command -v ${client} >/dev/null 2>&1; then   ${launch}; else   echo`);
    expect(store.buildEnsuredCommand(client, true)).toContain(`then   ${resume}; else`);
  });

  it("builds the ensured command from its eleven pieces", () => {
    const state = { skipPermissions: false, workspaceOnly: true };
    expect(buildEnsuredCommand("codex", state)).toBe(joinShellPieces([
      "if ! command -v codex >/dev/null 2>&1; then",
      '  echo "\\n==> codex is not installed yet. Installing it now...\\n"',
      "  npm i -g @openai/codex || exit $?",
      "  rehash 2>/dev/null || true",
      "  hash -r 2>/dev/null || true",
      "fi",
      "if command -v codex >/dev/null 2>&1; then",
      "  codex --ask-for-approval untrusted --sandbox workspace-write",
      "else",
      '  echo "\\ncodex install finished, but the command is still unavailable."',
      "fi",
    ]));
    const claude = buildEnsuredCommand("claude", state, true);
    expect(claude).toMatch(/; then {3}echo "[^"]*"; {3}curl -fsSL https:\/\/\S+\/install\.sh \| bash \|\| exit \$\?; /);
    expect(claude).toContain("; then   claude --permission-mode default --resume; else");
    // The backslash-n stays literal for the shell's echo.
    expect(claude).toContain('"\\n==> claude is not installed yet. Installing it now...\\n"');
    expect(claude).not.toContain("\n");
  });
});

describe("buildContinueCommand", () => {
  it.each([
    ["claude", false, "", "claude --permission-mode default --continue"],
    ["claude", true, "", "claude --dangerously-skip-permissions --continue"],
    ["claude", false, "0f3c2a9e-1b2c-4d5e-8f90-123456789abc", "claude --permission-mode default --resume 0f3c2a9e-1b2c-4d5e-8f90-123456789abc"],
    // An id that is not of the clients' shape never reaches the command line.
    ["claude", false, "x; rm -rf ~", "claude --permission-mode default --continue"],
    ["codex", true, "", "codex resume --last"],
    ["codex", false, "019a-77bb", "codex resume 019a-77bb"],
  ] as const)("%s, skip permissions %s, id %j: %s", (client, skipPermissions, id, expected) => {
    expect(buildContinueCommand(client, { skipPermissions, workspaceOnly: true }, id)).toBe(expected);
  });

  it("is run through the same install-if-missing line as New Chat", () => {
    const store = createClientStore({ GetPreference: async () => "", SavePreference: async () => {} });
    const line = store.buildEnsuredContinueCommand("codex");
    expect(line).toBe(buildEnsuredCommand("codex", store.get()).replace(/codex --ask-for-approval untrusted --sandbox workspace-write/, "codex resume --last"));
  });
});

describe("clientStore.load", () => {
  it.each([
    [{}, { selectedClient: "claude", skipPermissions: false, workspaceOnly: true }],
    [{ defaultClient: "codex", skipPermissions: "true", workspaceOnly: "false" }, { selectedClient: "codex", skipPermissions: true, workspaceOnly: false }],
    [{ defaultClient: "opencode", skipPermissions: "TRUE", workspaceOnly: "no" }, { selectedClient: "claude", skipPermissions: false, workspaceOnly: true }],
    [{ defaultClient: "claude", skipPermissions: "yes", workspaceOnly: "" }, { selectedClient: "claude", skipPermissions: false, workspaceOnly: true }],
  ])("reads %j", async (prefs, expected) => {
    const store = createClientStore(fakeBackend(prefs as Record<string, string>));
    await store.load();
    expect(store.get()).toEqual(expected);
  });

  it("keeps the current client when no default is stored", async () => {
    const store = createClientStore(fakeBackend());
    await store.changeClient("codex");
    await store.load();
    expect(store.get().selectedClient).toBe("codex");
  });
});

describe("clientStore.changeClient", () => {
  it("selects and saves the normalised client", async () => {
    const backend = fakeBackend();
    const store = createClientStore(backend);
    await store.changeClient("codex");
    await store.changeClient("something-else");
    expect(backend.saved).toEqual([
      ["defaultClient", "codex"],
      ["defaultClient", "claude"],
    ]);
    expect(store.get().selectedClient).toBe("claude");
  });

  it("keeps the selection when saving fails", async () => {
    const backend = fakeBackend();
    backend.SavePreference.mockRejectedValueOnce(new Error("disk full"));
    const store = createClientStore(backend);
    await store.changeClient("codex");
    expect(store.get().selectedClient).toBe("codex");
  });
});

describe("joinShellPieces", () => {
  it("joins with '; ' but never leaves a ';' right after then/else", () => {
    expect(joinShellPieces(["if a; then", "  b", "else", "  c", "fi"])).toBe("if a; then   b; else   c; fi");
  });

  it.each(["bash", "zsh"])("produces an ensured command that %s accepts", (shell) => {
    for (const client of ["claude", "codex"] as const) {
      for (const resume of [false, true]) {
        const line = buildEnsuredCommand(client, { skipPermissions: true, workspaceOnly: false }, resume);
        // -n: parse only, run nothing.
        expect(() => execFileSync(shell, ["-n", "-c", line], { stdio: "pipe" })).not.toThrow();
      }
    }
  });
});
