// A quiet strip above the workspace while tools install in the background:
// the queue's headline, its bar and time left, the installers' last lines on
// demand, and the AI clients installed after the queue.
import { useEffect, useRef, useState } from "react";
import { Check, ChevronDown, ChevronUp, Loader2, X } from "lucide-react";
import { on } from "../backend/runtime";
import { plainLines } from "../lib/installLog";
import { failedCount, formatDuration, isFinal, overallPercent, remainingSeconds, type InstallQueueProgress } from "../lib/installProgress";
import { cn } from "../lib/utils";
import { Tooltip } from "./ui/tooltip";

/** Lines of installer output kept for the expanded view. */
export const BANNER_LINES = 50;
/** How long the final state stays on screen before the queue's part of the strip goes. */
export const BANNER_LINGER_MS = 5000;

export interface AIInstallFailure {
  id: string;
  name: string;
  message: string;
}

export interface InstallProgressBannerProps {
  /** Called when a queue that ended "done" has been shown for its last moment. */
  onComplete: () => void;
  /** Some required tool is still missing; a dismissal holds while this stays set. */
  missingDependencies: boolean;
  /** Display name of the AI client being installed in the background, if any. */
  aiInstalling?: string | null;
  aiFailures?: AIInstallFailure[];
  onDismissAIFailures?: () => void;
  /** The running queue's last record when the banner appears, so it need not wait for the next one. */
  runningQueue?: InstallQueueProgress | null;
}

function queueText(p: InstallQueueProgress): string {
  if (p.status === "done") return "All tools installed";
  if (p.status === "error") return `${p.completedCount - failedCount(p)} of ${p.totalCount} tools installed`;
  return `Installing ${p.currentDepName ?? ""}... (${p.completedCount + 1}/${p.totalCount})`;
}

/** Appends output to the kept lines; the last unfinished line is carried in `partial`. */
export function appendBannerLines(lines: string[], partial: string, text: string): { lines: string[]; partial: string } {
  const pieces = plainLines(partial + text).split("\n");
  const rest = pieces.pop() ?? "";
  const next = lines.concat(pieces.filter((p) => p.trim() !== ""));
  return { lines: next.length > BANNER_LINES ? next.slice(next.length - BANNER_LINES) : next, partial: rest };
}

export function InstallProgressBanner({
  onComplete,
  missingDependencies,
  aiInstalling = null,
  aiFailures = [],
  onDismissAIFailures,
  runningQueue = null,
}: InstallProgressBannerProps) {
  const [record, setRecord] = useState<InstallQueueProgress | null>(runningQueue);
  const [output, setOutput] = useState<{ lines: string[]; partial: string }>({ lines: [], partial: "" });
  const [expanded, setExpanded] = useState(false);
  const [queueGone, setQueueGone] = useState(false);
  const [dismissed, setDismissed] = useState(false);
  const complete = useRef(onComplete);
  complete.current = onComplete;
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const cancels = [
      on("setup:queue-progress", (p: InstallQueueProgress) => {
        if (!p || typeof p !== "object") return;
        setRecord(p);
        if (timer.current) clearTimeout(timer.current);
        timer.current = null;
        if (isFinal(p)) {
          timer.current = setTimeout(() => {
            timer.current = null;
            setQueueGone(true);
            if (p.status === "done") complete.current();
          }, BANNER_LINGER_MS);
        } else {
          setQueueGone(false);
        }
      }),
      on("setup:output", (text: unknown) => {
        if (typeof text === "string") setOutput((o) => appendBannerLines(o.lines, o.partial, text));
      }),
    ];
    return () => {
      for (const cancel of cancels) cancel();
      if (timer.current) clearTimeout(timer.current);
    };
  }, []);

  // A dismissal lasts while tools are missing; once they are in, a later queue may show again.
  useEffect(() => {
    if (!missingDependencies) setDismissed(false);
  }, [missingDependencies]);

  useEffect(() => {
    if (expanded && box.current) box.current.scrollTop = box.current.scrollHeight;
  }, [expanded, output]);

  const showQueue = record !== null && !queueGone;
  const showAI = aiInstalling !== null || aiFailures.length > 0;
  if (dismissed || (!showQueue && !showAI)) return null;

  const done = record?.status === "done";
  const error = record?.status === "error";
  const lines = output.partial.trim() !== "" ? [...output.lines, output.partial] : output.lines;

  return (
    <div
      className="mx-4 mt-3 animate-card-fade-up overflow-hidden rounded-lg border border-white/10 bg-[#1c1c21] text-[13px] text-zinc-100 shadow-sm lg:mx-6"
      data-testid="install-banner"
      role="status"
    >
      {showQueue && record && (
        <div className="flex h-10 items-center gap-3 px-3">
          {done ? (
            <Check className="size-4 shrink-0 text-pink" aria-hidden />
          ) : error ? (
            <X className="size-4 shrink-0 text-destructive" aria-hidden />
          ) : (
            <Loader2 className="size-4 shrink-0 animate-spin text-pink" aria-hidden />
          )}
          <span className="min-w-0 truncate font-medium" data-testid="banner-text">
            {queueText(record)}
          </span>
          {!isFinal(record) && (
            <>
              <div className="h-1.5 w-full max-w-[200px] shrink overflow-hidden rounded-full bg-white/10">
                <div
                  className="h-full rounded-full bg-pink transition-[width] duration-1000 ease-out"
                  style={{ width: `${overallPercent(record)}%` }}
                />
              </div>
              {remainingSeconds(record) > 0 && (
                <span className="shrink-0 font-mono text-xs text-zinc-400">~{formatDuration(remainingSeconds(record))}</span>
              )}
            </>
          )}
          <div className="ml-auto flex shrink-0 items-center gap-0.5">
            <Tooltip content={expanded ? "Collapse" : "Expand"}>
              <button
                type="button"
                aria-label={expanded ? "Collapse" : "Expand"}
                onClick={() => setExpanded((e) => !e)}
                className="flex size-7 cursor-pointer items-center justify-center rounded text-zinc-400 hover:bg-white/10 hover:text-zinc-100"
              >
                {expanded ? <ChevronUp className="size-4" /> : <ChevronDown className="size-4" />}
              </button>
            </Tooltip>
            <DismissButton
              onClick={() => {
                setDismissed(true);
                onDismissAIFailures?.();
              }}
            />
          </div>
        </div>
      )}
      {showQueue && expanded && (
        <div
          ref={box}
          data-testid="banner-lines"
          className="max-h-[150px] overflow-y-auto border-t border-white/5 bg-black/20 px-3 py-2 font-mono text-[11px] leading-relaxed whitespace-pre-wrap text-zinc-400 [scrollbar-width:thin]"
        >
          {lines.length === 0 ? <span className="text-zinc-500">No output yet.</span> : lines.join("\n")}
        </div>
      )}
      {showAI && (
        <div className={cn("flex flex-col gap-1 px-3 py-2", showQueue && "border-t border-white/5")}>
          {aiInstalling !== null && (
            <div className="flex items-center gap-3">
              <Loader2 className="size-4 shrink-0 animate-spin text-pink" aria-hidden />
              <span className="truncate">Installing {aiInstalling} in the background...</span>
            </div>
          )}
          {aiFailures.map((f) => (
            <div key={f.id} className="flex items-center gap-3" data-testid="banner-ai-failure">
              <X className="size-4 shrink-0 text-destructive" aria-hidden />
              <span className="min-w-0 truncate">
                {f.name} could not be installed{f.message ? `: ${f.message}` : ""}. New Chat will try again.
              </span>
              {!showQueue && <DismissButton className="ml-auto" onClick={() => onDismissAIFailures?.()} />}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

function DismissButton({ onClick, className }: { onClick: () => void; className?: string }) {
  return (
    <Tooltip content="Dismiss">
      <button
        type="button"
        aria-label="Dismiss"
        onClick={onClick}
        className={cn(
          "flex size-7 shrink-0 cursor-pointer items-center justify-center rounded text-zinc-400 hover:bg-white/10 hover:text-zinc-100",
          className,
        )}
      >
        <X className="size-4" />
      </button>
    </Tooltip>
  );
}
