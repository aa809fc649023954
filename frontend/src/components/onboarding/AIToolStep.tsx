// Choosing and installing the AI clients. Clients already on the machine are
// ticked and fixed; chosen ones install one after another with their output
// in a terminal beside the cards. While the dependency queue still runs, the
// choice is only recorded and the workspace installs them once it ends.
//
// Ends of life: the step unmounts (subscriptions cancelled, terminal disposed);
// an install already started keeps running in the backend.
import { useCallback, useEffect, useRef, useState } from "react";
import { Check, Loader2 } from "lucide-react";
import { CheckCommandExists, RunAIToolInstall, WriteToAISetup } from "../../backend/app";
import { on } from "../../backend/runtime";
import { useSetupTerminal } from "../../hooks/useSetupTerminal";
import type { InstallQueueProgress } from "../../lib/installProgress";
import { cn } from "../../lib/utils";
import { SetupTerminalCard } from "../SetupTerminalCard";
import { Button } from "../ui/button";
import { errorText } from "../../lib/errorText";

export const AI_CLIENTS = [
  { id: "claude", name: "Claude Code", subtitle: "Anthropic", logo: "logos/claude.png", command: "claude" },
  { id: "codex", name: "Codex", subtitle: "ChatGPT", logo: "logos/codex.png", command: "codex" },
] as const;

interface ClientFlags {
  installed: boolean;
  selected: boolean;
  checking: boolean;
  installing: boolean;
}

type Phase = "checking" | "ready" | "installing" | "done";

export interface AIToolStepProps {
  selectedTools: string[];
  onSelectedToolsChange: (ids: string[]) => void;
  depsInstalling: boolean;
  onDepsInstallingChange: (installing: boolean) => void;
  onNext: () => void;
}

const GREEN = "\x1b[32m";
const RED = "\x1b[31m";
const RESET = "\x1b[0m";

export function AIToolStep({ selectedTools, onSelectedToolsChange, depsInstalling, onDepsInstallingChange, onNext }: AIToolStepProps) {
  const [flags, setFlagsValue] = useState<Record<string, ClientFlags>>(() =>
    Object.fromEntries(AI_CLIENTS.map((c) => [c.id, { installed: false, selected: false, checking: true, installing: false }])),
  );
  const [phase, setPhase] = useState<Phase>("checking");
  const [waiting, setWaitingValue] = useState(depsInstalling);

  const flagsRef = useRef(flags);
  const selectedRef = useRef(selectedTools);
  selectedRef.current = selectedTools;
  const waitingRef = useRef(waiting);
  const queue = useRef<string[]>([]);
  const current = useRef<string | null>(null);
  const live = useRef(true);
  const callbacks = useRef({ onSelectedToolsChange, onDepsInstallingChange });
  callbacks.current = { onSelectedToolsChange, onDepsInstallingChange };

  const setFlags = useCallback((next: Record<string, ClientFlags>) => {
    flagsRef.current = next;
    setFlagsValue(next);
  }, []);
  const patch = useCallback(
    (id: string, change: Partial<ClientFlags>) => setFlags({ ...flagsRef.current, [id]: { ...flagsRef.current[id], ...change } }),
    [setFlags],
  );
  const setWaiting = (w: boolean) => {
    waitingRef.current = w;
    setWaitingValue(w);
  };

  const publish = useCallback(() => {
    const f = flagsRef.current;
    callbacks.current.onSelectedToolsChange(AI_CLIENTS.filter((c) => f[c.id].installed || f[c.id].selected).map((c) => c.id));
  }, []);

  const refresh = useCallback(async () => {
    const wanted = new Set(selectedRef.current);
    const found = await Promise.all(AI_CLIENTS.map((c) => CheckCommandExists(c.command).catch(() => false)));
    if (!live.current) return;
    const next = { ...flagsRef.current };
    AI_CLIENTS.forEach((c, i) => {
      const keep = next[c.id].selected || wanted.has(c.id);
      const installed = found[i] === true;
      next[c.id] = { ...next[c.id], installed, selected: keep && !installed, checking: false };
    });
    setFlags(next);
    publish();
  }, [publish, setFlags]);

  const terminal = useSetupTerminal((data) => {
    if (current.current) WriteToAISetup(current.current, data).catch(() => {});
  }, true);
  const { write, ensureOpen } = terminal;

  const takeNext = useCallback(() => {
    const id = queue.current.shift();
    if (id === undefined) {
      current.current = null;
      setPhase("done");
      return;
    }
    current.current = id;
    patch(id, { installing: true });
    RunAIToolInstall(id).catch((err: unknown) => {
      // Without a start there is no done event; report it and go on with the rest.
      if (!live.current || current.current !== id) return;
      patch(id, { installing: false });
      write(`${RED}Installation failed: ${errorText(err)}${RESET}\r\n`);
      takeNext();
    });
  }, [patch, write]);

  useEffect(() => {
    live.current = true;
    void refresh().then(() => live.current && setPhase((p) => (p === "checking" ? "ready" : p)));
    const cancels = [
      on("setup:queue-progress", (p: InstallQueueProgress) => {
        if (waitingRef.current && (p?.status === "done" || p?.status === "error")) {
          setWaiting(false);
          callbacks.current.onDepsInstallingChange(false);
          void refresh();
        }
      }),
      on("setup:ai-output", (text: unknown) => {
        if (typeof text === "string") return write(text);
      }),
      on("setup:ai-install-done", (id: unknown, ok: unknown, message: unknown) => {
        if (typeof id !== "string" || id !== current.current) return;
        patch(id, { installed: ok === true, installing: false });
        if (ok === true) write(`${GREEN}Done!${RESET}\r\n\r\n`);
        else write(`${RED}Installation failed: ${typeof message === "string" ? message : ""}${RESET}\r\n`);
        current.current = null;
        takeNext();
      }),
    ];
    return () => {
      live.current = false;
      for (const cancel of cancels) cancel();
    };
    // Subscribed once for the life of the step.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const startInstalling = () => {
    if (waitingRef.current) return;
    const f = flagsRef.current;
    const ids = AI_CLIENTS.filter((c) => f[c.id].selected && !f[c.id].installed).map((c) => c.id);
    if (ids.length === 0) return;
    queue.current = [...ids];
    callbacks.current.onSelectedToolsChange([...ids]);
    setPhase("installing");
    requestAnimationFrame(() => {
      if (!live.current) return;
      ensureOpen();
      takeNext();
    });
  };

  const toggle = (id: string) => {
    const f = flagsRef.current[id];
    if (f.installed || phase === "installing") return;
    patch(id, { selected: !f.selected });
    publish();
  };

  const continueOn = () => {
    publish();
    onNext();
  };

  const anySelected = AI_CLIENTS.some((c) => flags[c.id].selected);
  const anyInstalled = AI_CLIENTS.some((c) => flags[c.id].installed);
  const withTerminal = phase === "installing" || phase === "done";

  return (
    <div className="flex h-full min-h-0 flex-col items-center gap-6 px-8 pb-8">
      <div className="flex flex-col items-center gap-1 text-center">
        <div className="text-xs font-semibold tracking-[0.2em] text-pink uppercase">Step 5 of 7</div>
        <h1 className="font-display text-[40px] leading-tight font-extrabold tracking-tight">Connect your AI</h1>
        <p className="text-sm text-muted-foreground">
          {waiting
            ? "Pick your assistants now; they install as soon as your tools are ready."
            : "Pick the AI assistants you want to use. You can add the other one later."}
        </p>
      </div>

      <div className={cn("flex min-h-0 w-full flex-1 gap-5", withTerminal ? "max-w-5xl" : "max-w-2xl justify-center")}>
        <div className={cn("flex gap-4", withTerminal ? "w-[280px] shrink-0 flex-col" : "w-full flex-col sm:flex-row")}>
          {AI_CLIENTS.map((c, i) => {
            const f = flags[c.id];
            const chosen = f.installed || f.selected;
            const disabled = f.installed || phase === "installing";
            return (
              <button
                key={c.id}
                type="button"
                data-testid={`ai-card-${c.id}`}
                data-selected={chosen}
                disabled={disabled}
                aria-pressed={chosen}
                onClick={() => toggle(c.id)}
                className={cn(
                  "relative flex flex-1 animate-card-fade-up cursor-pointer items-center gap-4 rounded-2xl border bg-card p-5 text-left shadow-sm transition-all",
                  "hover:border-pink/40 focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none disabled:cursor-default",
                  chosen ? "border-pink bg-pink/[0.04] shadow-[0_0_24px_-6px] shadow-pink/40" : "border-border",
                  withTerminal && "flex-none p-4",
                )}
                style={{ animationDelay: `${i * 80}ms` }}
              >
                <img
                  src={c.logo}
                  alt=""
                  draggable={false}
                  className={cn("size-14 shrink-0 rounded-xl", withTerminal && "size-11")}
                />
                <div className="min-w-0 flex-1">
                  <div className={cn("text-[22px] leading-tight font-extrabold", withTerminal && "text-lg")}>{c.name}</div>
                  <div className="text-sm text-muted-foreground">
                    {f.installed ? `${c.subtitle} · installed` : c.subtitle}
                  </div>
                </div>
                <span
                  className={cn(
                    "flex size-6 shrink-0 items-center justify-center rounded-full border-2 transition-colors",
                    chosen ? "border-pink bg-pink text-white" : "border-muted-foreground/30",
                  )}
                  aria-hidden
                >
                  {f.checking || f.installing ? (
                    <Loader2 className={cn("size-3.5 animate-spin", chosen ? "text-white" : "text-pink")} />
                  ) : chosen ? (
                    <Check className="size-3.5" strokeWidth={3} />
                  ) : null}
                </span>
              </button>
            );
          })}
        </div>
        <SetupTerminalCard
          className={withTerminal ? "flex animate-card-fade-up" : "hidden"}
          containerRef={terminal.containerRef}
          testId="ai-terminal"
        />
      </div>

      <div className="flex min-h-11 items-center gap-3">
        {phase === "ready" && (
          <>
            <Button
              variant={!anyInstalled ? "secondary" : anySelected ? "outline" : "default"}
              className="h-11 px-6"
              onClick={continueOn}
            >
              {anyInstalled ? "Continue" : "Skip for now"}
            </Button>
            {anySelected && (
              <Button className="h-11 px-6" onClick={waiting ? continueOn : startInstalling}>
                {waiting ? "Continue" : "Install & Continue"}
              </Button>
            )}
          </>
        )}
        {phase === "done" && (
          <Button className="h-11 px-8" onClick={continueOn}>
            Continue
          </Button>
        )}
      </div>
    </div>
  );
}
