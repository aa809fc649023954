import { readFileSync } from "node:fs";
import { describe, expect, it, vi } from "vitest";
import type { BundledSkill } from "../backend/types";
import {
  checkInstalled,
  COMMAND_FILE_HEADER,
  gridColumns,
  setupTabCommand,
  toSkillView,
  visibleSkills,
  type InstalledCheckBackend,
} from "./skillsView";

// The same golden catalogue the backend's test holds its JSON to.
const catalogue = JSON.parse(
  readFileSync(`${process.cwd()}/../tests/fixtures/skills_catalogue.json`, "utf8"),
) as BundledSkill[];
const skills = catalogue.map(toSkillView);
const ids = (list: { id: string }[]) => list.map((s) => s.id);

describe("visibleSkills", () => {
  const withInstalled = skills.map((s) => ({ ...s, installed: s.id === "pdf-tools" }));
  it.each([
    ["all", "all", "", ["google", "market-data", "pdf-tools", "web-reader", "tax-accounting", "equity-research", "google-maps"]],
    ["cat:google", "all", "", ["google", "google-maps"]],
    ["all", "all", "  FINANCE ", ["market-data", "tax-accounting", "equity-research"]],
    ["all", "installed", "", ["pdf-tools"]],
    ["cat:productivity", "new", "", ["web-reader"]],
    ["all", "all", "website", ["web-reader"]],
    ["cat:google", "all", "pdf", []],
  ] as const)("category %s, status %s, search %j", (category, status, search, expected) => {
    expect(ids(visibleSkills(withInstalled, category, status, search))).toEqual(expected);
  });
});

describe("gridColumns", () => {
  it.each([
    [null, 1],
    [0, 1],
    [200, 1],
    [280, 1],
    [281, 2],
    [576, 2],
    [577, 3],
    [900, 4],
  ])("width %s gives %i", (width, columns) => expect(gridColumns(width)).toBe(columns));
});

function fakeBackend(opts: { onPath?: string[]; files?: string[]; commands?: Record<string, string> }) {
  const registered: string[] = [];
  const backend: InstalledCheckBackend = {
    GetHomeDir: async () => "/h",
    CheckCommandExists: async (name) => (opts.onPath ?? []).includes(name),
    FileExists: async (path) => (opts.files ?? []).includes(path),
    commandFileText: async (name) => {
      const text = opts.commands?.[name];
      if (text === undefined) throw new Error(`command not found: ${name}`);
      return text;
    },
    RegisterBundledSkill: async (id) => {
      registered.push(id);
    },
  };
  return { backend, registered };
}

const byId = (id: string) => skills.find((s) => s.id === id)!;
const allDocs = (id: string, alias: string) =>
  [".claude/skills", ".agents/skills", ".codex/skills"].flatMap((root) => [
    `/h/${root}/${id}/SKILL.md`,
    `/h/${root}/${alias}/SKILL.md`,
  ]);

describe("checkInstalled", () => {
  it("a command on the path with its folders missing is installed and registered again", async () => {
    const { backend, registered } = fakeBackend({ onPath: ["openbb"] });
    expect(await checkInstalled(byId("market-data"), backend)).toBe(true);
    expect(registered).toEqual(["market-data"]);
  });

  it("our command file alone counts as installed", async () => {
    const { backend, registered } = fakeBackend({
      commands: { pdf: COMMAND_FILE_HEADER + "body" },
      files: allDocs("pdf-tools", "pdf"),
    });
    expect(await checkInstalled(byId("pdf-tools"), backend)).toBe(true);
    expect(registered).toEqual([]);
  });

  it("a command file of the user's own does not", async () => {
    const { backend, registered } = fakeBackend({ commands: { google: "# my own\n" } });
    expect(await checkInstalled(byId("google"), backend)).toBe(false);
    expect(registered).toEqual([]);
  });

  it("a coming-soon skill never is, and a failed registration is only logged", async () => {
    const { backend } = fakeBackend({ onPath: ["gog"] });
    expect(await checkInstalled(byId("google-maps"), backend)).toBe(false);
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    backend.RegisterBundledSkill = async () => {
      throw new Error("disk full");
    };
    expect(await checkInstalled(byId("google"), backend)).toBe(true);
    expect(error).toHaveBeenCalledWith("Failed to register skill with AI clients:", expect.any(Error));
    error.mockRestore();
  });
});

it("the set-up tab command leaves a failure marker only when the set-up fails", () => {
  expect(setupTabCommand(byId("pdf-tools"), "42")).toBe(
    'bash ~/.config/quillet/skills/setup_pdf_tools.sh || { mkdir -p "$HOME/.config/quillet/skill-setup" && : > "$HOME/.config/quillet/skill-setup/pdf-tools-42.failed"; }',
  );
});
