// The Skills view's rules, apart from the screen: which cards are visible, how many columns the
// grid gets, and whether a skill counts as installed (with its registrations repaired).
import type { BundledSkill } from "../backend/types";

export interface SkillView extends BundledSkill {
  installCommand: string;
  cliCommand: string;
  installed: boolean;
  hasUpdate: boolean;
}

export type StatusFilter = "all" | "new" | "installed";

export function toSkillView(skill: BundledSkill): SkillView {
  return {
    ...skill,
    installCommand: skill.installCommand ?? "",
    cliCommand: skill.cliCommand ?? "",
    installed: false,
    hasUpdate: false,
  };
}

/** The cards left after the category filter ("all" or "cat:<category>"), the status chip and the search. */
export function visibleSkills(skills: SkillView[], category: string, status: StatusFilter, search: string): SkillView[] {
  const query = search.trim().toLowerCase();
  return skills.filter((s) => {
    if (category.startsWith("cat:") && s.category !== category.slice(4)) return false;
    if (status === "new" && s.installed) return false;
    if (status === "installed" && !s.installed) return false;
    if (query === "") return true;
    return [s.name, s.description, s.category].some((field) => field.toLowerCase().includes(query));
  });
}

/** Enough columns that none is wider than a card's 280 px (16 px gaps); one until the width is known. */
export function gridColumns(width: number | null): number {
  if (!width) return 1;
  return Math.max(1, Math.ceil((width + 16) / (280 + 16)));
}

/** The start of every command file quillet writes; anything else there is the user's own. */
export const COMMAND_FILE_HEADER = "## User Request\n\n- $ARGUMENTS\n\n## Help Mode\n\n";

export interface InstalledCheckBackend {
  GetHomeDir(): Promise<string>;
  CheckCommandExists(name: string): Promise<boolean>;
  FileExists(path: string): Promise<boolean>;
  /** Our command file's text by command name; rejects when there is none. */
  commandFileText(name: string): Promise<string>;
  RegisterBundledSkill(id: string): Promise<void>;
}

const SKILL_ROOTS = [".claude/skills", ".agents/skills", ".codex/skills"];

/**
 * Installed = the skill's command is on the command path, or its Claude command file is ours.
 * An installed skill with a registration missing is registered again.
 */
export async function checkInstalled(skill: SkillView, backend: InstalledCheckBackend): Promise<boolean> {
  if (skill.comingSoon) return false;
  const home = await backend.GetHomeDir();
  const commandFile = skill.commandFile ?? "";
  const alias = commandFile.replace(/\.md$/, "");
  const docChecks: Promise<boolean>[] = [];
  for (const root of SKILL_ROOTS) {
    docChecks.push(backend.FileExists(`${home}/${root}/${skill.id}/SKILL.md`));
    docChecks.push(
      alias && alias !== skill.id ? backend.FileExists(`${home}/${root}/${alias}/SKILL.md`) : Promise.resolve(true),
    );
  }
  const [onPath, ownCommandFile, ...docs] = await Promise.all([
    skill.cliCommand ? backend.CheckCommandExists(skill.cliCommand) : Promise.resolve(false),
    alias
      ? backend.commandFileText(alias).then(
          (text) => text.startsWith(COMMAND_FILE_HEADER),
          () => false,
        )
      : Promise.resolve(false),
    ...docChecks,
  ]);
  const installed = onPath || ownCommandFile;
  if (installed && (!ownCommandFile || docs.some((present) => !present))) {
    try {
      await backend.RegisterBundledSkill(skill.id);
    } catch (err) {
      console.error("Failed to register skill with AI clients:", err);
    }
  }
  return installed;
}

/**
 * The tab's start-up command for a set-up: the skill's own command, and on failure an empty
 * marker file the view watches for, so a failed set-up is shown instead of a spinner.
 */
export function setupTabCommand(skill: SkillView, nonce: string): string {
  return `${skill.installCommand} || { mkdir -p "$HOME/.config/quillet/skill-setup" && : > "$HOME/.config/quillet/skill-setup/${skill.id}-${nonce}.failed"; }`;
}

export function setupFailureMarker(home: string, skill: SkillView, nonce: string): string {
  return `${home}/.config/quillet/skill-setup/${skill.id}-${nonce}.failed`;
}
