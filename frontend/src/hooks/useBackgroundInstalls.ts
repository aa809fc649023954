// Follows installs that run while the user works: the backend's dependency
// queue (for the page's whole life) and the AI clients chosen during setup,
// installed one at a time, without a terminal, once the queue has ended.
import { useCallback, useEffect, useRef, useState } from "react";
import { RunAIToolInstall } from "../backend/app";
import { on } from "../backend/runtime";
import type { InstallQueueProgress } from "../lib/installProgress";
import type { AIInstallFailure } from "../components/InstallProgressBanner";
import { errorText } from "../lib/errorText";

const AI_NAMES: Record<string, string> = { claude: "Claude Code", codex: "Codex" };

export function aiDisplayName(id: string): string {
  return AI_NAMES[id] ?? id;
}

export interface BackgroundInstalls {
  /** A dependency queue is running. */
  installing: boolean;
  /** The last progress record of the running queue, or null. */
  runningQueue: InstallQueueProgress | null;
  /** Display name of the AI client installing now, or null. */
  aiInstalling: string | null;
  aiFailures: AIInstallFailure[];
  /** Adds AI clients to install; they start at once when `startNow`, else when the queue ends. */
  queueAIInstalls(ids: string[], startNow: boolean): void;
  dismissAIFailures(): void;
}

export function useBackgroundInstalls(onQueueDone: () => void): BackgroundInstalls {
  const [installing, setInstalling] = useState(false);
  const [runningQueue, setRunningQueue] = useState<InstallQueueProgress | null>(null);
  const [aiCurrent, setAiCurrent] = useState<string | null>(null);
  const [aiFailures, setAiFailures] = useState<AIInstallFailure[]>([]);
  const pending = useRef<string[]>([]);
  const current = useRef<string | null>(null);
  const queueDone = useRef(onQueueDone);
  queueDone.current = onQueueDone;

  const setCurrent = (id: string | null) => {
    current.current = id;
    setAiCurrent(id);
  };
  const fail = (id: string, message: string) =>
    setAiFailures((list) => [...list.filter((f) => f.id !== id), { id, name: aiDisplayName(id), message }]);

  const startNext = useCallback(() => {
    if (current.current !== null || pending.current.length === 0) return;
    const id = pending.current.shift()!;
    setCurrent(id);
    setAiFailures((list) => list.filter((f) => f.id !== id));
    RunAIToolInstall(id).catch((err: unknown) => {
      console.error(`Failed to start queued ${id} install:`, err);
      fail(id, errorText(err));
      if (current.current === id) setCurrent(null);
      startNext();
    });
  }, []);

  useEffect(() => {
    const cancels = [
      on("setup:queue-progress", (p: InstallQueueProgress) => {
        switch (p?.status) {
          case "installing":
            setInstalling(true);
            setRunningQueue(p);
            break;
          case "done":
            setInstalling(false);
            setRunningQueue(null);
            queueDone.current();
            startNext();
            break;
          case "error":
            // The AI clients do not depend on every tool; a failed row must not hold them back.
            setInstalling(false);
            setRunningQueue(null);
            startNext();
            break;
        }
      }),
      on("setup:ai-install-done", (id: unknown, ok: unknown, message: unknown) => {
        // Only the install this hook started ends it; the setup screen's own installs report here too.
        if (current.current === null || (typeof id === "string" && id !== current.current)) return;
        if (ok !== true) fail(current.current, typeof message === "string" ? message : "");
        setCurrent(null);
        startNext();
      }),
    ];
    return () => {
      for (const cancel of cancels) cancel();
    };
  }, [startNext]);

  const queueAIInstalls = useCallback(
    (ids: string[], startNow: boolean) => {
      for (const id of ids) if (!pending.current.includes(id) && current.current !== id) pending.current.push(id);
      if (startNow) startNext();
    },
    [startNext],
  );

  return {
    installing,
    runningQueue,
    aiInstalling: aiCurrent === null ? null : aiDisplayName(aiCurrent),
    aiFailures,
    queueAIInstalls,
    dismissAIFailures: useCallback(() => setAiFailures([]), []),
  };
}
