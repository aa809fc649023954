import { describe, expect, it } from "vitest";
import { formatDuration, overallPercent, remainingSeconds, rowPercent, type InstallQueueProgress } from "./installProgress";
import { readFileSync } from "node:fs";
import path from "node:path";
import { idsToInstall, mergeDependency, initialRows, PLATFORM_ROW_WORDS } from "./dependencyRows";
import { InstallLog, plainLines } from "./installLog";
import { handOver } from "./handOver";

const record = (over: Partial<InstallQueueProgress>): InstallQueueProgress => ({
  completedCount: 0,
  totalCount: 4,
  currentElapsed: 0,
  currentEstimate: 30,
  totalElapsed: 0,
  totalEstimate: 100,
  status: "installing",
  ...over,
});

describe("formatDuration", () => {
  it.each([
    [0, "0s"],
    [59, "59s"],
    [60, "1m"],
    [61, "1m 1s"],
    [125, "2m 5s"],
    [300, "5m"],
    [3599, "59m 59s"],
    [-4, "0s"],
  ])("%d → %s", (seconds, text) => expect(formatDuration(seconds)).toBe(text));
});

describe("overallPercent", () => {
  it.each([
    ["nothing done yet", record({}), 0],
    ["one of four done", record({ completedCount: 1 }), 25],
    ["half of the current step", record({ completedCount: 1, currentElapsed: 15 }), 38],
    ["current step past its estimate counts 0.95", record({ completedCount: 1, currentElapsed: 300 }), 49],
    ["last step overrun stays below 100", record({ completedCount: 3, currentElapsed: 999 }), 99],
    ["zero estimate adds nothing", record({ completedCount: 2, currentElapsed: 10, currentEstimate: 0 }), 50],
    ["all done", record({ completedCount: 4, totalCount: 4, currentEstimate: 0 }), 100],
    ["empty queue", record({ totalCount: 0 }), 0],
  ])("%s", (_name, p, percent) => expect(overallPercent(p)).toBe(percent));
});

describe("remainingSeconds", () => {
  it.each([
    [100, 0, 100],
    [100, 40, 60],
    [100, 100, 0],
    [100, 170, 0],
  ])("estimate %d, elapsed %d → %d", (totalEstimate, totalElapsed, left) =>
    expect(remainingSeconds(record({ totalEstimate, totalElapsed }))).toBe(left),
  );
});

describe("rowPercent", () => {
  it.each([
    [0, 30, 0],
    [15, 30, 50],
    [28, 30, 93],
    [29, 30, 95],
    [30, 30, 95],
    [600, 30, 95],
    [10, 0, 0],
  ])("%d of %d s → %d %%", (elapsed, estimate, percent) => expect(rowPercent(elapsed, estimate)).toBe(percent));
});

describe("dependency rows", () => {
  it("takes the machine's own name and description, keeps text an install row leaves empty, ignores unknown ids", () => {
    let rows = mergeDependency(initialRows(true), { id: "xcode-tools", name: "Build tools", description: "Compiler, make, curl and git", status: "missing" });
    rows = mergeDependency(rows, { id: "xcode-tools", name: "Build tools", description: "", status: "installing" });
    rows = mergeDependency(rows, { id: "brew-cask", name: "x", status: "missing" });
    rows = mergeDependency(rows, null);
    const row = rows.find((r) => r.id === "xcode-tools")!;
    expect(row).toMatchObject({ name: "Build tools", description: "Compiler, make, curl and git", status: "installing" });
    expect(rows).toHaveLength(10);
  });

  it.each([
    [false, "Build tools", "Compiler, make, curl and git", "Package manager for developer tools"],
    [true, "Xcode Command Line Tools", "Apple developer tools", "macOS package manager"],
  ])("before the first check, mac=%s rows read the platform's own words", (mac, toolsName, toolsDescription, homebrewDescription) => {
    const rows = initialRows(mac);
    expect(rows.map((r) => r.id)).toEqual(["homebrew", "xcode-tools", "git", "go", "node", "python", "uv", "ripgrep", "jq", "nerd-font"]);
    expect(rows.every((r) => r.status === "unchecked")).toBe(true);
    expect(rows[0]).toMatchObject({ name: "Homebrew", description: homebrewDescription });
    expect(rows[1]).toMatchObject({ name: toolsName, description: toolsDescription });
    const shown = JSON.stringify(rows);
    if (!mac) for (const word of ["macOS", "Xcode", "Apple"]) expect(shown).not.toContain(word);
  });

  it("says what the backend's check says for each platform", () => {
    const source = readFileSync(path.resolve(__dirname, "../../../src/platform/SetupPlatform.cpp"), "utf8");
    for (const words of Object.values(PLATFORM_ROW_WORDS)) {
      expect(source).toContain(`p.toolsName = "${words.toolsName}";`);
      expect(source).toContain(`p.toolsDescription = "${words.toolsDescription}";`);
      expect(source).toContain(`p.homebrewDescription = "${words.homebrewDescription}";`);
    }
  });

  it("installs the missing and the failed rows", () => {
    let rows = mergeDependency(initialRows(true), { id: "git", status: "missing" });
    rows = mergeDependency(rows, { id: "jq", status: "failed" });
    rows = mergeDependency(rows, { id: "go", status: "installed" });
    expect(idsToInstall(rows)).toEqual(["git", "jq"]);
  });
});

describe("install log", () => {
  it("keeps what a reader saw: no colours, carriage-return redraws collapsed", () => {
    expect(plainLines("\x1b[34m==>\x1b[0m Pouring\r\n###  10%\r######  60%\r######## 100%\r\nok\n")).toBe(
      "==> Pouring\n######## 100%\nok\n",
    );
  });

  it("removes the password wherever it appears, also split across output pieces", () => {
    const log = new InstallLog();
    log.append("typed hunt");
    log.append("er2 and again hunter2\r\n");
    expect(log.plain("hunter2")).toBe("typed  and again \n");
    log.scrub("hunter2");
    expect(log.plain()).not.toContain("hunter2");
  });
});

describe("hand-over", () => {
  const backend = (installed: string[], ready: boolean) => ({
    calls: [] as string[],
    CheckCommandExists(c: string) {
      this.calls.push(`check ${c}`);
      return Promise.resolve(installed.includes(c));
    },
    AreDepsReady() {
      this.calls.push("deps");
      return Promise.resolve({ ready, xcodeInstalled: true, missing: ready ? null : ["go"] });
    },
  });
  const clients = { loaded: 0, load() { this.loaded++; return Promise.resolve(); } };

  it.each([
    ["nothing pending, no queue: no dependency check", ["claude"], ["claude"], false, true, { missingDependencies: null, aiInstalls: [], startAIInstallsNow: false }],
    ["pending client, tools ready: starts at once", [], ["codex", "codex", "opencode"], false, true, { missingDependencies: false, aiInstalls: ["codex"], startAIInstallsNow: true }],
    ["queue still running: clients wait for it", [], ["claude"], true, false, { missingDependencies: true, aiInstalls: ["claude"], startAIInstallsNow: false }],
    ["tools missing but no queue: nothing to wait for", ["claude"], ["claude", "codex"], false, false, { missingDependencies: true, aiInstalls: ["codex"], startAIInstallsNow: true }],
  ])("%s", async (_name, installed, selectedTools, depsInstalling, ready, expected) => {
    const b = backend(installed as string[], ready as boolean);
    const out = await handOver(b, clients, { workspacePath: "/w", depsInstalling: depsInstalling as boolean, selectedTools: selectedTools as string[] });
    expect(out).toEqual(expected);
    expect(clients.loaded).toBeGreaterThan(0);
  });
});
