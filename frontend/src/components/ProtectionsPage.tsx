// What protects the user's files, and the two switches they control.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { FolderLock, FolderOpen, History, ShieldBan, ShieldCheck, Trash2, UserLock, WandSparkles, Zap, type LucideIcon } from "lucide-react";
import { GetBoundaryInfo, GetGuardStatus, GetPreference, GetSetupWorkspace, SavePreference } from "../backend/app";
import type { BoundaryInfo } from "../backend/types";
import { yourComputers } from "../lib/hostWords";
import { tabKeeping, useTabKeeping } from "../stores/tabKeepingStore";
import { tabStore } from "../stores/tabStore";
import { cn } from "../lib/utils";
import { BoundaryDetails } from "./BoundaryDetails";
import { RecentlyRemoved } from "./RecentlyRemoved";
import { Switch } from "./ui/switch";
import { Tooltip } from "./ui/tooltip";

/** How long the "exit and resume" notice stays after the last flip. */
const NOTICE_MS = 2600;

export interface ProtectionsPageProps {
  hasTabs: boolean;
  onSkipPermissionsChange: (on: boolean) => void;
  onWorkspaceOnlyChange: (on: boolean) => void;
}

interface Loaded {
  skipPermissions: boolean;
  workspaceOnly: boolean;
  workspace: string;
}

function Row({ icon: Icon, title, description, children, index }: {
  icon: LucideIcon;
  title: string;
  description: ReactNode;
  children?: ReactNode;
  index: number;
}) {
  return (
    <div
      className="flex animate-card-fade-up items-center gap-4 rounded-lg border border-border bg-card px-4 py-3"
      style={{ animationDelay: `${index * 40}ms` }}
    >
      <Icon className="size-6 shrink-0 text-pink-muted" aria-hidden />
      <div className="min-w-0 flex-1">
        <div className="text-sm font-semibold">{title}</div>
        <div className="min-w-0 text-sm text-muted-foreground">{description}</div>
      </div>
      {children}
    </div>
  );
}

export function ProtectionsPage({ hasTabs, onSkipPermissionsChange, onWorkspaceOnlyChange }: ProtectionsPageProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [error, setError] = useState<string | null>(null);
  // "" while AI tools run under the guard below the shell; else why they cannot (null: not known yet).
  const [guardStatus, setGuardStatus] = useState<string | null>(null);
  const [boundary, setBoundary] = useState<BoundaryInfo | null>(null);
  const [notice, setNotice] = useState<"hidden" | "shown" | "fading">("hidden");
  const noticeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const keeping = useTabKeeping();
  const [forgotten, setForgotten] = useState<string | null>(null);
  const callbacks = useRef({ onSkipPermissionsChange, onWorkspaceOnlyChange });
  callbacks.current = { onSkipPermissionsChange, onWorkspaceOnlyChange };

  useEffect(() => {
    let live = true;
    Promise.all([GetPreference("skipPermissions"), GetPreference("workspaceOnly"), GetSetupWorkspace()]).then(
      ([skip, wsOnly, workspace]) => {
        if (!live) return;
        setLoaded({ skipPermissions: skip === "true", workspaceOnly: wsOnly !== "false", workspace: workspace ?? "" });
      },
      (err: Error) => live && setError(err.message),
    );
    GetGuardStatus().then(
      (status) => live && setGuardStatus(status ?? ""),
      () => {},
    );
    GetBoundaryInfo().then(
      (info) => live && setBoundary(info),
      () => {},
    );
    return () => {
      live = false;
      if (noticeTimer.current) clearTimeout(noticeTimer.current);
    };
  }, []);

  // Every value, including the loaded one, is written back and handed up so
  // the next AI launch uses it.
  const skip = loaded?.skipPermissions;
  const wsOnly = loaded?.workspaceOnly;
  useEffect(() => {
    if (skip === undefined) return;
    SavePreference("skipPermissions", String(skip)).catch(() => {});
    callbacks.current.onSkipPermissionsChange(skip);
  }, [skip]);
  useEffect(() => {
    if (wsOnly === undefined) return;
    SavePreference("workspaceOnly", String(wsOnly)).catch(() => {});
    callbacks.current.onWorkspaceOnlyChange(wsOnly);
  }, [wsOnly]);

  const flipped = (change: Partial<Loaded>) => {
    setLoaded((prev) => (prev ? { ...prev, ...change } : prev));
    if (!hasTabs) return;
    if (noticeTimer.current) clearTimeout(noticeTimer.current);
    setNotice("shown");
    noticeTimer.current = setTimeout(() => setNotice("fading"), NOTICE_MS);
  };

  if (error) {
    return (
      <div role="alert" className="p-6 text-sm text-destructive">
        Could not load your protection settings: {error}
      </div>
    );
  }
  if (!loaded) return <div className="h-full" />;

  return (
    <div className="relative h-full overflow-y-auto" data-testid="protections-page">
      <div
        role="status"
        aria-hidden={notice === "hidden"}
        className={cn(
          "pointer-events-none fixed top-4 right-4 z-40 rounded-lg border border-border bg-popover px-4 py-2 text-sm shadow-lg",
          notice === "shown" && "opacity-100 transition-opacity duration-[160ms]",
          notice !== "shown" && "opacity-0 transition-opacity duration-[900ms]",
        )}
        onTransitionEnd={() => notice === "fading" && setNotice("hidden")}
      >
        {notice !== "hidden" && "Must exit and resume current chats for settings to apply."}
      </div>

      <div className="mx-auto flex max-w-2xl flex-col gap-6 py-6">
        <div>
          <h1 className="text-2xl font-semibold tracking-tight">Protections</h1>
          <p className="text-sm text-muted-foreground">Safety guardrails that protect your files and system.</p>
        </div>

        <section className="flex flex-col gap-2">
          <h2 className="text-sm font-semibold text-muted-foreground">Your Settings</h2>
          <Row
            index={0}
            icon={FolderOpen}
            title="Workspace"
            description={
              loaded.workspace ? (
                <Tooltip content={loaded.workspace}>
                  <span className="block truncate" tabIndex={0}>
                    {loaded.workspace}
                  </span>
                </Tooltip>
              ) : (
                <span className="text-amber-500">No workspace set — new chats will start in your home folder</span>
              )
            }
          />
          <Row index={1} icon={ShieldBan} title="Workspace boundary" description="Only allow AI to modify files in this workspace">
            <Switch
              aria-label="Workspace boundary"
              checked={loaded.workspaceOnly}
              onCheckedChange={(on) => flipped({ workspaceOnly: on })}
            />
          </Row>
          {boundary && <BoundaryDetails info={boundary} />}
          <Row index={2} icon={Zap} title="Skip permissions" description="Auto-approve all AI actions without confirmation">
            <Switch
              aria-label="Skip permissions"
              checked={loaded.skipPermissions}
              onCheckedChange={(on) => flipped({ skipPermissions: on })}
            />
          </Row>
          <Row
            index={3}
            icon={History}
            title="Restore tabs when quillet starts"
            description={
              forgotten ?? "Tabs come back with their folder and what they showed. Kept only on this computer."
            }
          >
            <button
              type="button"
              className="shrink-0 rounded-md border border-border px-2.5 py-1 text-xs font-medium hover:bg-accent"
              onClick={() => {
                tabKeeping.forget().then(
                  () => setForgotten("Saved tabs forgotten."),
                  (err: Error) => setForgotten(`Could not forget saved tabs: ${err.message}`),
                );
              }}
            >
              Forget saved tabs
            </button>
            <Switch
              aria-label="Restore tabs when quillet starts"
              checked={keeping.on}
              onCheckedChange={(on) => {
                setForgotten(null);
                void tabKeeping.setOn(on, tabStore).catch(() => {});
              }}
            />
          </Row>
        </section>

        <section className="flex flex-col gap-2">
          <h2 className="text-sm font-semibold text-muted-foreground">Always On</h2>
          <Row index={4} icon={Trash2} title="Deleted files go to Trash" description="Removed files go to Trash instead of permanent deletion" />
          <Row index={5} icon={FolderLock} title="System files are restricted" description={`${yourComputers()} system files and settings are off-limits`} />
          <Row index={6} icon={WandSparkles} title="Risky operations are auto-corrected" description="Destructive file commands get replaced with safer alternatives" />
          {guardStatus === "" && (
            <>
              <Row index={7} icon={ShieldCheck} title="Every program an AI tool runs is watched" description="Files an AI tool removes or overwrites are kept in the Trash first, whatever program it uses" />
              <Row index={8} icon={UserLock} title="AI tools cannot use sudo" description="Programs started by an AI tool cannot gain administrator rights" />
            </>
          )}
          {guardStatus && (
            <Row index={7} icon={ShieldCheck} title="Watching every program is off" description={<span className="text-amber-500">{guardStatus}</span>} />
          )}
        </section>

        <p className="text-xs text-muted-foreground">System protections apply everywhere. Workspace boundary applies to AI sessions.</p>

        <RecentlyRemoved workspace={loaded.workspace} />
      </div>
    </div>
  );
}
