// The Skills view: the catalogue as cards, which skills are installed, install (the set-up runs
// in a new terminal tab), reinstall and delete.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { ChevronDown, RefreshCw, Search } from "lucide-react";
import {
  CheckCommandExists,
  ExtractSkills,
  FileExists,
  GetBundledSkills,
  GetCommandContent,
  GetHomeDir,
  RegisterBundledSkill,
  UninstallSkill,
} from "../backend/app";
import {
  checkInstalled,
  COMMAND_FILE_HEADER,
  gridColumns,
  setupFailureMarker,
  setupTabCommand,
  toSkillView,
  visibleSkills,
  type InstalledCheckBackend,
  type SkillView,
  type StatusFilter,
} from "../lib/skillsView";
import { cn } from "../lib/utils";
import { Button } from "./ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "./ui/dropdown-menu";
import { SkillArt } from "./SkillArt";

/** How often a running install is checked, and when the view stops waiting for it. */
export const INSTALL_POLL_MS = 3000;
export const INSTALL_GIVE_UP_MS = 300000;

const NAV = [
  { group: "Overview", items: [{ label: "All Skills", id: "all" }] },
  {
    group: "Categories",
    items: [
      { label: "Google", id: "cat:google" },
      { label: "Finance", id: "cat:finance" },
      { label: "Productivity", id: "cat:productivity" },
    ],
  },
];

interface PendingSetup {
  nonce: string;
  home: string;
  startedAt: number;
}

/** Set-ups started from this page, kept across rebuilds of the view. */
const pendingSetups = new Map<string, PendingSetup>();

const backend: InstalledCheckBackend = {
  GetHomeDir,
  CheckCommandExists,
  FileExists,
  RegisterBundledSkill,
  commandFileText: async (name) => {
    try {
      return await GetCommandContent(name);
    } catch (err) {
      // A build without the command catalogue can only tell that the file is there.
      if (String((err as Error)?.message ?? err).startsWith("unknown method")) {
        const home = await GetHomeDir();
        if (await FileExists(`${home}/.claude/commands/${name}.md`)) return COMMAND_FILE_HEADER;
      }
      throw err;
    }
  },
};

export interface SkillsPageProps {
  prerequisitesReady?: boolean;
  prerequisitesInstalling?: boolean;
  onFixDeps?: () => void;
  /** Opens a terminal tab that runs `command` as its start-up command. */
  onRunInNewTab?: (command: string, title?: string) => void;
}

export function SkillsPage({
  prerequisitesReady = true,
  prerequisitesInstalling = false,
  onFixDeps,
  onRunInNewTab,
}: SkillsPageProps) {
  const [skills, setSkills] = useState<SkillView[]>([]);
  const [search, setSearch] = useState("");
  const [category, setCategory] = useState("all");
  const [status, setStatus] = useState<StatusFilter>("all");
  const [installingId, setInstallingId] = useState<string | null>(null);
  const [failedId, setFailedId] = useState<string | null>(null);
  const [width, setWidth] = useState<number | null>(null);
  const [menuChoice, setMenuChoice] = useState<Record<string, string>>({});
  const skillsRef = useRef<SkillView[]>([]);
  const gridRef = useRef<HTMLDivElement | null>(null);
  const live = useRef(true);
  const resumed = useRef(false);
  const pollTimers = useRef<{ poll?: ReturnType<typeof setInterval>; giveUp?: ReturnType<typeof setTimeout> }>({});

  const stopPolling = useCallback(() => {
    if (pollTimers.current.poll) clearInterval(pollTimers.current.poll);
    if (pollTimers.current.giveUp) clearTimeout(pollTimers.current.giveUp);
    pollTimers.current = {};
  }, []);

  const refreshAll = useCallback(async (list: SkillView[] = skillsRef.current) => {
    const next: SkillView[] = [];
    for (const skill of list) next.push({ ...skill, installed: await checkInstalled(skill, backend) });
    if (!live.current) return;
    skillsRef.current = next;
    setSkills(next);
  }, []);

  useEffect(() => {
    live.current = true;
    (async () => {
      try {
        const list = ((await GetBundledSkills()) ?? []).map(toSkillView);
        if (!live.current) return;
        skillsRef.current = list;
        setSkills(list);
        await refreshAll(list);
      } catch (err) {
        console.error("Failed to load bundled skills:", err);
      }
    })();
    return () => {
      live.current = false;
      stopPolling();
    };
  }, [refreshAll, stopPolling]);

  useLayoutEffect(() => {
    const el = gridRef.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver((entries) => setWidth(entries[0]?.contentRect.width || null));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // Follows one running set-up until the skill is installed, its failure marker appears, or
  // the give-up time passes.
  const watchSetup = useCallback(
    (skill: SkillView, setup: PendingSetup) => {
      stopPolling();
      setInstallingId(skill.id);
      const finish = () => {
        stopPolling();
        pendingSetups.delete(skill.id);
        setInstallingId((current) => (current === skill.id ? null : current));
      };
      pollTimers.current.poll = setInterval(async () => {
        if (await checkInstalled(skill, backend)) {
          finish();
          await refreshAll();
          return;
        }
        if (setup.home && (await FileExists(setupFailureMarker(setup.home, skill, setup.nonce)))) {
          finish();
          setFailedId(skill.id);
        }
      }, INSTALL_POLL_MS);
      pollTimers.current.giveUp = setTimeout(finish, Math.max(0, setup.startedAt + INSTALL_GIVE_UP_MS - Date.now()));
    },
    [refreshAll, stopPolling],
  );

  // The set-up tab takes the screen, so this view is usually rebuilt before a set-up ends:
  // pick up where the previous view left off.
  useEffect(() => {
    if (skills.length === 0 || resumed.current) return;
    resumed.current = true;
    for (const [id, setup] of pendingSetups) {
      const skill = skills.find((s) => s.id === id);
      if (!skill || Date.now() - setup.startedAt >= INSTALL_GIVE_UP_MS) {
        pendingSetups.delete(id);
        continue;
      }
      void (async () => {
        if (await checkInstalled(skill, backend)) {
          pendingSetups.delete(id);
        } else if (setup.home && (await FileExists(setupFailureMarker(setup.home, skill, setup.nonce)))) {
          pendingSetups.delete(id);
          if (live.current) setFailedId(id);
        } else if (live.current) {
          watchSetup(skill, setup);
        }
      })();
      break; // one install is followed at a time
    }
  }, [skills, watchSetup]);

  const install = useCallback(
    async (skill: SkillView) => {
      if (!prerequisitesReady) {
        onFixDeps?.();
        return;
      }
      stopPolling();
      setFailedId(null);
      setInstallingId(skill.id);
      try {
        await ExtractSkills();
      } catch (err) {
        console.error("Failed to refresh bundled skill assets:", err);
      }
      const setup: PendingSetup = {
        nonce: `${Date.now()}`,
        home: await GetHomeDir().catch(() => ""),
        startedAt: Date.now(),
      };
      pendingSetups.set(skill.id, setup);
      if (live.current) watchSetup(skill, setup);
      onRunInNewTab?.(setupTabCommand(skill, setup.nonce), `${skill.name} Setup`);
    },
    [prerequisitesReady, onFixDeps, onRunInNewTab, stopPolling, watchSetup],
  );

  const remove = useCallback(
    async (skill: SkillView) => {
      try {
        await UninstallSkill(skill.id);
      } catch (err) {
        console.error("Failed to uninstall skill:", err);
      }
      await refreshAll();
    },
    [refreshAll],
  );

  const choose = (skill: SkillView, action: "Reinstall" | "Delete") => {
    setMenuChoice((m) => ({ ...m, [skill.id]: action }));
    if (action === "Reinstall") void install(skill);
    else void remove(skill);
    queueMicrotask(() => setMenuChoice((m) => ({ ...m, [skill.id]: "" })));
  };

  const shown = visibleSkills(skills, category, status, search);
  const columns = gridColumns(width);

  return (
    <div className="h-full overflow-y-auto" data-testid="skills-page">
      <div className="grid grid-cols-[7rem_1fr] gap-6 py-6 md:grid-cols-[9rem_1fr] lg:grid-cols-[11rem_1fr] xl:grid-cols-[12rem_1fr]">
        <nav className="sticky top-0 self-start text-sm" aria-label="Skill categories">
          {NAV.map(({ group, items }) => (
            <div key={group} className="mb-4">
              <div className="mb-1 px-2 text-xs font-medium text-muted-foreground">{group}</div>
              {items.map((item) => (
                <button
                  key={item.id}
                  type="button"
                  aria-current={category === item.id ? "page" : undefined}
                  onClick={() => setCategory(item.id)}
                  className={cn(
                    "block w-full rounded-md px-2 py-1.5 text-left transition-colors hover:bg-accent",
                    category === item.id && "bg-accent font-medium text-foreground",
                  )}
                >
                  {item.label}
                </button>
              ))}
            </div>
          ))}
        </nav>

        <main className="min-w-0 max-w-4xl 2xl:max-w-[56rem]">
          <h1 className="text-2xl font-semibold tracking-tight">Skills</h1>
          <p className="mt-1 text-sm text-muted-foreground">
            Skills are integrations and tools for your AI. Use <code className="font-mono">/skill</code> for Claude
            Code or <code className="font-mono">$skill</code> for Codex to invoke a skill.
          </p>

          {!prerequisitesReady && (
            <div className="mt-4 flex items-center gap-3 rounded-lg bg-muted px-4 py-3 text-sm text-muted-foreground">
              <span className="flex-1">
                {prerequisitesInstalling
                  ? "Finish installing the base tools first. Skill installs will unlock automatically after setup completes."
                  : "Finish the required tool setup first. Skills depend on those shared prerequisites."}
              </span>
              {onFixDeps && (
                <Button variant="outline" size="sm" onClick={onFixDeps}>
                  Finish setup
                </Button>
              )}
            </div>
          )}

          <div className="mt-4 flex flex-wrap items-center gap-2">
            <label className="relative min-w-48 flex-1">
              <Search className="pointer-events-none absolute top-1/2 left-2.5 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
              <input
                type="search"
                value={search}
                onChange={(e) => setSearch(e.target.value)}
                placeholder="Search skills..."
                aria-label="Search skills"
                className="h-9 w-full rounded-md border border-input bg-transparent pr-3 pl-8 text-sm outline-none focus-visible:ring-2 focus-visible:ring-ring"
              />
            </label>
            {(["new", "installed"] as const).map((chip) => (
              <button
                key={chip}
                type="button"
                aria-pressed={status === chip}
                onClick={() => setStatus((s) => (s === chip ? "all" : chip))}
                className={cn(
                  "rounded-full border px-3 py-1 text-sm transition-colors",
                  status === chip
                    ? "border-primary bg-primary text-primary-foreground"
                    : "border-border text-muted-foreground hover:bg-accent",
                )}
              >
                {chip === "new" ? "New" : "Installed"}
              </button>
            ))}
          </div>

          <div ref={gridRef} className="mt-5">
            {shown.length === 0 ? (
              <div className="flex h-64 items-center justify-center text-sm text-muted-foreground">No skills found</div>
            ) : (
              <div className="grid gap-4" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
                {shown.map((skill, i) => (
                  <article
                    key={skill.id}
                    data-testid={`skill-card-${skill.id}`}
                    className={cn(
                      "flex max-w-[17.5rem] animate-card-fade-up flex-col overflow-hidden rounded-xl border bg-card",
                      skill.installed ? "border-primary/60" : "border-border",
                    )}
                    style={{ animationDuration: "250ms", animationDelay: `${i * 50}ms` }}
                  >
                    <SkillArt id={skill.id} />
                    <div className="flex flex-1 flex-col gap-2 p-4">
                      <h2 className="text-[24px] leading-tight font-semibold">{skill.name}</h2>
                      <p className="flex-1 text-sm text-muted-foreground">{skill.description}</p>
                      {failedId === skill.id && !skill.installed && (
                        <p role="alert" className="text-sm text-destructive">
                          Set-up did not finish. See its terminal tab, then try again.
                        </p>
                      )}
                      <div className="pt-2">
                        <CardAction
                          skill={skill}
                          installing={installingId === skill.id}
                          prerequisitesReady={prerequisitesReady}
                          menuChoice={menuChoice[skill.id] ?? ""}
                          onInstall={() => void install(skill)}
                          onChoose={(action) => choose(skill, action)}
                        />
                      </div>
                    </div>
                  </article>
                ))}
              </div>
            )}
          </div>
        </main>
      </div>
    </div>
  );
}

function CardAction({
  skill,
  installing,
  prerequisitesReady,
  menuChoice,
  onInstall,
  onChoose,
}: {
  skill: SkillView;
  installing: boolean;
  prerequisitesReady: boolean;
  menuChoice: string;
  onInstall: () => void;
  onChoose: (action: "Reinstall" | "Delete") => void;
}) {
  if (skill.comingSoon) {
    return (
      <Button variant="outline" size="sm" disabled className="w-full">
        Coming Soon
      </Button>
    );
  }
  if (skill.installed) {
    return (
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button variant="outline" size="sm" className="w-full justify-between">
            {menuChoice || "Installed"}
            <ChevronDown className="size-4" aria-hidden />
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end">
          {prerequisitesReady && <DropdownMenuItem onSelect={() => onChoose("Reinstall")}>Reinstall</DropdownMenuItem>}
          <DropdownMenuItem className="text-destructive focus:text-destructive" onSelect={() => onChoose("Delete")}>
            Delete
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
    );
  }
  if (!prerequisitesReady) {
    return (
      <Button variant="outline" size="sm" disabled className="w-full">
        Finish setup first
      </Button>
    );
  }
  return (
    <Button variant="outline" size="sm" disabled={installing} onClick={onInstall} className="w-full">
      {installing ? (
        <>
          <RefreshCw className="size-4 animate-spin" aria-hidden />
          Installing...
        </>
      ) : (
        "Install"
      )}
    </Button>
  );
}
