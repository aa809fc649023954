// The developer-tool installer: checks the machine, asks once for the
// administrator password when the chosen installs need it, and follows the
// backend's install queue row by row with the installers' live output.
// Used as a wizard step and, in the main workspace, in place of the terminals.
//
// Ends of life: the screen unmounts (subscriptions cancelled, terminal
// disposed, password forgotten). A queue already started keeps running in the
// backend; AppRoot and the install banner go on following it.
import { useCallback, useEffect, useRef, useState } from "react";
import { ArrowLeft, Check, ClipboardCopy } from "lucide-react";
import * as api from "../backend/app";
import type { Dependency } from "../backend/types";
import { on } from "../backend/runtime";
import { failedIds, idsToInstall, initialRows, mergeDependency, rowsForRunningQueue } from "../lib/dependencyRows";
import { InstallLog } from "../lib/installLog";
import { DEFAULT_ESTIMATE_SECONDS, type InstallQueueProgress } from "../lib/installProgress";
import { passwordNeeded } from "../lib/passwordNeeded";
import { copyText } from "../lib/clipboard";
import { useSetupTerminal } from "../hooks/useSetupTerminal";
import { DependencyRow } from "./DependencyRow";
import { OverallProgress } from "./OverallProgress";
import { SetupTerminalCard } from "./SetupTerminalCard";
import { SudoPasswordDialog } from "./SudoPasswordDialog";
import { Button } from "./ui/button";

export type DependencyScreenState = "checking" | "ready" | "password" | "installing" | "done" | "error";

export interface DependencyScreenProps {
  /** The user finishes: "Continue to quillet", "Get Started" or "Continue Anyway". */
  onComplete: () => void;
  /** When given, "Continue" is offered while a queue runs and calls it. */
  onContinueInBackground?: () => void;
  /** When given, a way back out (the queue, if any, keeps running). */
  onBack?: () => void;
  /** The last progress record of a queue that was already running when the screen opened. */
  runningQueue?: InstallQueueProgress | null;
  /** Shows the screen's own title (the wizard has its own frame). */
  showHeader?: boolean;
}

const GREY = "\x1b[90m";
const GREEN = "\x1b[32m";
const YELLOW = "\x1b[33m";
const RED = "\x1b[31m";
const RESET = "\x1b[0m";
const BOLD = "\x1b[1m";

function summaryLines(rows: readonly Dependency[]): string {
  const lines: string[] = [];
  for (const r of rows.filter((r) => r.status === "installed")) {
    lines.push(`  ${GREEN}✓${RESET} ${r.name}${r.version ? ` ${GREY}(${r.version})${RESET}` : ""}`);
  }
  const missing = rows.filter((r) => r.status === "missing");
  for (const r of missing) lines.push(`  ${YELLOW}✗${RESET} ${r.name} ${GREY}— not found${RESET}`);
  lines.push("");
  lines.push(
    missing.length === 0
      ? `${GREEN}All dependencies found!${RESET}`
      : `${YELLOW}${missing.length} missing — click "Install Missing Tools" to set up.${RESET}`,
  );
  return lines.join("\r\n") + "\r\n";
}

export function DependencyScreen({
  onComplete,
  onContinueInBackground,
  onBack,
  runningQueue = null,
  showHeader = true,
}: DependencyScreenProps) {
  const following = runningQueue?.status === "installing";
  const [state, setStateValue] = useState<DependencyScreenState>(following ? "installing" : "checking");
  const [rows, setRowsValue] = useState<readonly Dependency[]>(initialRows);
  const [progress, setProgress] = useState<InstallQueueProgress | null>(following ? runningQueue : null);
  const [currentId, setCurrentId] = useState(following ? (runningQueue?.currentDepId ?? "") : "");
  const [estimates, setEstimates] = useState<Record<string, number>>({});
  const [dialogError, setDialogError] = useState("");
  const [verifying, setVerifying] = useState(false);
  const [checkError, setCheckError] = useState("");
  const [copied, setCopied] = useState(false);

  const stateRef = useRef(state);
  const rowsRef = useRef(rows);
  const currentIdRef = useRef(currentId);
  const pendingRef = useRef<string[]>([]);
  // Kept only while this screen's own run goes on, to cut it out of the copied log.
  const passwordRef = useRef("");
  const log = useRef(new InstallLog());
  const live = useRef(true);

  const setState = useCallback((s: DependencyScreenState) => {
    stateRef.current = s;
    setStateValue(s);
  }, []);
  const setRows = useCallback((next: readonly Dependency[]) => {
    rowsRef.current = next;
    setRowsValue(next);
  }, []);

  const terminal = useSetupTerminal((data) => {
    const id = currentIdRef.current;
    if (id) api.WriteToSetup(id, data).catch(() => {});
  });
  const { write, clear } = terminal;
  const show = useCallback(
    (text: string) => {
      log.current.append(text);
      return write(text);
    },
    [write],
  );

  const forgetPassword = useCallback(() => {
    log.current.scrub(passwordRef.current);
    passwordRef.current = "";
  }, []);

  const start = useCallback(
    (ids: string[], password: string) => {
      if (ids.length === 0) return;
      setState("installing");
      clear();
      log.current.clear();
      setProgress(null);
      pendingRef.current = ids;
      passwordRef.current = password;
      const started = password !== "" ? api.RunQueuedInstallsWithPassword(ids, password) : api.RunQueuedInstalls(ids);
      started.catch((err: Error) => {
        if (!live.current) return;
        forgetPassword();
        show(`${RED}Could not start the installs: ${err?.message ?? String(err)}${RESET}\r\n`);
        setState("ready");
      });
    },
    [clear, forgetPassword, setState, show],
  );

  const requestInstall = useCallback(
    async (ids: string[]) => {
      if (ids.length === 0) return;
      pendingRef.current = ids;
      if (await passwordNeeded(ids)) {
        if (!live.current) return;
        setDialogError("");
        setState("password");
      } else if (live.current) {
        start(ids, "");
      }
    },
    [setState, start],
  );

  const submitPassword = useCallback(
    async (password: string) => {
      setVerifying(true);
      setDialogError("");
      try {
        const ok = await api.ValidateSudoPassword(password);
        if (!live.current) return;
        if (ok) start(pendingRef.current, password);
        else setDialogError("Incorrect password. Please try again.");
      } catch {
        if (live.current) setDialogError("Could not verify password.");
      } finally {
        if (live.current) setVerifying(false);
      }
    },
    [start],
  );

  const cancelPassword = useCallback(() => {
    setState("ready");
    setDialogError("");
    pendingRef.current = [];
  }, [setState]);

  const retry = useCallback(
    (ids: string[]) => {
      setProgress(null);
      void requestInstall(ids);
    },
    [requestInstall],
  );

  useEffect(() => {
    live.current = true;
    const cancels = [
      on("setup:output", (text: unknown) => {
        if (typeof text === "string") return show(text);
      }),
      on("setup:dep-status", (record: unknown) => setRows(mergeDependency(rowsRef.current, record))),
      on("setup:queue-progress", (record: InstallQueueProgress) => {
        if (!record || typeof record !== "object") return;
        setProgress(record);
        currentIdRef.current = record.currentDepId ?? "";
        setCurrentId(currentIdRef.current);
        if (record.status === "done" || record.status === "error") {
          forgetPassword();
          setState(record.status);
        } else if (record.status === "installing" && (stateRef.current === "checking" || stateRef.current === "ready")) {
          // A queue started elsewhere (another screen, a reload): follow it instead of offering a second one.
          setState("installing");
        }
      }),
      // Each entry's output under its own heading, so a quiet installer's "Done!" is not read as
      // the end of the one before it.
      on("setup:install-start", (_id: unknown, message: unknown) => {
        if (typeof message === "string" && message !== "") show(`${BOLD}${message}${RESET}\r\n`);
      }),
      on("setup:install-done", (_id: string, ok: boolean, message: string) => {
        if (ok) show(`${GREEN}Done!${RESET}\r\n\r\n`);
        else if (message) show(`${RED}Failed: ${message}${RESET}\r\n\r\n`);
      }),
    ];

    api.GetInstallEstimates().then(
      (table) => live.current && table && setEstimates(table),
      () => {},
    );

    if (following) {
      show(`${GREY}An install is already running; following it here.${RESET}\r\n\r\n`);
      const q = runningQueue!;
      api.AreDepsReady().then(
        (deps) => {
          if (!live.current) return;
          setRows(rowsForRunningQueue(rowsRef.current, deps?.missing ?? [], q.failedDeps ?? [], currentIdRef.current));
        },
        () => {},
      );
    } else {
      show(`${GREY}Checking system dependencies...${RESET}\r\n\r\n`);
      api.CheckDependencies().then(
        (list) => {
          if (!live.current || stateRef.current !== "checking") return;
          let merged = rowsRef.current;
          for (const row of list ?? []) merged = mergeDependency(merged, row);
          setRows(merged);
          show(summaryLines(merged));
          setState("ready");
        },
        (err: Error) => {
          if (!live.current || stateRef.current !== "checking") return;
          const text = err?.message ?? String(err);
          setCheckError(text);
          show(`${RED}Could not check the tools: ${text}${RESET}\r\n`);
          setState("ready");
        },
      );
    }

    return () => {
      live.current = false;
      passwordRef.current = "";
      for (const cancel of cancels) cancel();
    };
    // Runs once per screen: a later running queue is picked up through its events.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const copyLog = useCallback(async () => {
    const ok = await copyText(log.current.plain(passwordRef.current));
    if (!live.current) return;
    setCopied(ok);
    if (ok) setTimeout(() => live.current && setCopied(false), 1500);
  }, []);

  const toInstall = idsToInstall(rows);
  const showProgress = progress !== null && (state === "installing" || state === "done" || state === "error");
  const running = state === "installing";

  return (
    <div className="flex h-full min-h-0 w-full flex-col gap-4" data-testid="dependency-screen" data-state={state}>
      {showHeader && (
        <div className="flex items-start justify-between gap-4">
          <div>
            <h2 className="text-xl font-extrabold tracking-tight">Developer tools</h2>
            <p className="text-sm text-muted-foreground">
              The tools your AI assistant and skills rely on, installed for you.
            </p>
          </div>
          {onBack && (
            <Button variant="ghost" size="sm" onClick={onBack}>
              <ArrowLeft aria-hidden />
              Back to terminals
            </Button>
          )}
        </div>
      )}

      {showProgress && <OverallProgress progress={progress!} />}

      <div className="flex min-h-0 flex-1 gap-4">
        <ul
          className="flex w-[280px] shrink-0 flex-col gap-1 overflow-y-auto pr-1 [scrollbar-width:thin]"
          aria-label="Developer tools"
        >
          {rows.map((row, i) => (
            <DependencyRow
              key={row.id}
              row={row}
              index={i}
              current={row.id === currentId && running}
              elapsed={row.id === currentId ? (progress?.currentElapsed ?? 0) : 0}
              estimate={estimates[row.id] ?? DEFAULT_ESTIMATE_SECONDS}
              onRetry={state === "error" && row.status === "failed" ? () => retry([row.id]) : undefined}
            />
          ))}
        </ul>
        <SetupTerminalCard
          className="flex"
          containerRef={terminal.containerRef}
          testId="setup-terminal"
          action={
            <button
              type="button"
              onClick={copyLog}
              className="flex cursor-pointer items-center gap-1.5 rounded px-1.5 py-0.5 text-xs text-zinc-400 transition-colors hover:bg-white/5 hover:text-zinc-100"
            >
              {copied ? <Check className="size-3.5" aria-hidden /> : <ClipboardCopy className="size-3.5" aria-hidden />}
              {copied ? "Copied" : "Copy log"}
            </button>
          }
        />
      </div>

      <div className="flex min-h-9 items-center justify-end gap-2">
        {checkError && state === "ready" && (
          <p role="alert" className="mr-auto text-sm text-destructive">
            Could not check the tools: {checkError}
          </p>
        )}
        {state === "ready" &&
          (toInstall.length > 0 ? (
            <Button onClick={() => void requestInstall(toInstall)}>Install Missing Tools ({toInstall.length})</Button>
          ) : checkError ? null : (
            <Button onClick={onComplete}>Continue to quillet</Button>
          ))}
        {state === "installing" && onContinueInBackground && (
          <Button variant="secondary" onClick={onContinueInBackground}>
            Continue
          </Button>
        )}
        {state === "done" && <Button onClick={onComplete}>Get Started</Button>}
        {state === "error" && (
          <>
            <Button variant="secondary" onClick={onComplete}>
              Continue Anyway
            </Button>
            <Button onClick={() => retry(failedIds(rows))}>Retry Failed</Button>
          </>
        )}
      </div>

      {state === "password" && (
        <SudoPasswordDialog error={dialogError} loading={verifying} onSubmit={submitPassword} onCancel={cancelPassword} />
      )}
    </div>
  );
}
