// One structured chat tab (preview): the conversation with the Claude CLI
// shown as messages, tool cards and approval questions, driven only by the
// session's "chat:event:<id>" events.
//
// Ends of life: the tab is closed (unmount: listeners dropped, session
// closed) or the assistant exits by itself (the tab stays with a notice).
import { useCallback, useEffect, useReducer, useRef, useState, type FormEvent } from "react";
import { Square, Send, TerminalSquare, Check, X } from "lucide-react";
import { CloseChatSession, CreateChatSession, InterruptChat, RespondToChatApproval, ResumeChatSession, SendChatMessage } from "../backend/app";
import { on } from "../backend/runtime";
import { chatReducer, formatCost, initialChatState, toolSummary, type ChatItem, type RuntimeEvent } from "../lib/chatReducer";
import { restoredChatState, serializeTranscript } from "../lib/chatTranscript";
import type { RestoredView } from "../stores/tabStore";
import { cn } from "../lib/utils";
import { Button } from "./ui/button";

export interface ChatTabProps {
  sessionId: string;
  active?: boolean;
  workDir?: string;
  /** What the last run kept of this tab: its conversation is shown and continued. */
  restored?: RestoredView;
  /** Keeps the conversation for the next start (at most every few seconds, and when the tab goes). */
  onKeep?: (transcript: string, chatSessionId: string) => void;
}

/** How long the kept conversation may lag behind what the tab shows. */
const KEEP_EVERY_MS = 5000;

export function ChatTab({ sessionId, active = true, workDir = "", restored, onKeep }: ChatTabProps) {
  const [state, dispatch] = useReducer(chatReducer, restored, (kept) =>
    kept ? restoredChatState(kept.screen, kept.savedAt) : initialChatState,
  );
  const [draft, setDraft] = useState("");
  const [startError, setStartError] = useState<string | null>(null);
  const [sendError, setSendError] = useState<string | null>(null);
  const [starting, setStarting] = useState(true);
  const endRef = useRef<HTMLDivElement>(null);
  const keepRef = useRef(onKeep);
  keepRef.current = onKeep;
  // The conversation to continue: fixed when the tab mounts.
  const resumeIdRef = useRef(restored?.chatSessionId ?? "");
  const latest = { items: state.items, chatSessionId: state.sessionId || resumeIdRef.current };
  const latestRef = useRef(latest);
  latestRef.current = latest;
  const keptAtRef = useRef(0);
  const keepNow = useCallback(() => {
    keptAtRef.current = Date.now();
    keepRef.current?.(serializeTranscript(latestRef.current.items), latestRef.current.chatSessionId);
  }, []);

  useEffect(() => {
    let closed = false;
    // Listen first: the session's first events follow its creation at once.
    const offEvent = on(`chat:event:${sessionId}`, (event: RuntimeEvent) => dispatch({ type: "event", event }));
    const offExit = on(`chat:exit:${sessionId}`, () => dispatch({ type: "exit" }));
    const resumeId = resumeIdRef.current;
    (resumeId ? ResumeChatSession(sessionId, workDir, resumeId) : CreateChatSession(sessionId, workDir)).then(
      () => {
        if (closed) return;
        setStarting(false);
        keepNow();
      },
      (err: Error) => {
        if (closed) return;
        setStarting(false);
        setStartError(err.message);
      },
    );
    return () => {
      closed = true;
      offEvent();
      offExit();
      CloseChatSession(sessionId).catch(() => {});
    };
  }, [sessionId, workDir, keepNow]);

  // Kept as the conversation changes, never more often than KEEP_EVERY_MS; what is left over is
  // kept when the time is up or the tab goes.
  useEffect(() => {
    if (!keepRef.current || starting) return;
    const wait = keptAtRef.current + KEEP_EVERY_MS - Date.now();
    if (wait <= 0) {
      keepNow();
      return;
    }
    const timer = setTimeout(keepNow, wait);
    return () => clearTimeout(timer);
  }, [state.items, state.sessionId, starting, keepNow]);

  useEffect(() => {
    endRef.current?.scrollIntoView?.({ block: "end" });
  }, [state.items.length, state.items.at(-1)]);

  const send = useCallback(
    (e: FormEvent) => {
      e.preventDefault();
      const text = draft.trim();
      if (!text || state.exited) return;
      setSendError(null);
      SendChatMessage(sessionId, text).then(
        () => {
          dispatch({ type: "sent", text });
          setDraft("");
        },
        (err: Error) => setSendError(err.message),
      );
    },
    [draft, sessionId, state.exited],
  );

  const decide = useCallback(
    (approvalId: string, decision: "allow" | "deny") => {
      RespondToChatApproval(sessionId, approvalId, decision).then(
        () => dispatch({ type: "decided", approvalId, decision }),
        (err: Error) => setSendError(err.message),
      );
    },
    [sessionId],
  );

  const stop = useCallback(() => {
    InterruptChat(sessionId).catch((err: Error) => setSendError(err.message));
  }, [sessionId]);

  return (
    <div className={cn("absolute inset-0 flex flex-col pt-3", !active && "hidden")} data-testid="chat-tab" data-session-id={sessionId}>
      <div className="flex items-center justify-between gap-2 border-b border-border pb-2 text-xs text-muted-foreground">
        <span>Chat (preview){state.model ? ` · ${state.model}` : ""}</span>
        {state.running && !state.exited && (
          <Button variant="outline" size="sm" onClick={stop} data-testid="chat-stop">
            <Square className="size-3" />
            Stop
          </Button>
        )}
      </div>
      <div className="min-h-0 flex-1 space-y-3 overflow-y-auto py-4" data-testid="chat-log">
        {starting && <p className="text-sm text-muted-foreground">Starting Claude…</p>}
        {startError && (
          <p role="alert" className="text-sm text-destructive">
            Could not start the chat: {startError}
          </p>
        )}
        {!starting && !startError && state.items.every((i) => i.kind === "divider") && (
          <p className="text-sm text-muted-foreground">Ask Claude anything about the files in your workspace.</p>
        )}
        {state.items.map((item) => (
          <ChatRow key={item.key} item={item} onDecide={decide} exited={state.exited} />
        ))}
        {state.exited && <p className="text-xs text-muted-foreground">The chat has ended{state.exitText ? ` (${state.exitText})` : ""}.</p>}
        <div ref={endRef} />
      </div>
      {sendError && (
        <p role="alert" className="pb-2 text-xs text-destructive">
          {sendError}
        </p>
      )}
      <form onSubmit={send} className="flex gap-2">
        <textarea
          className="min-h-[2.5rem] flex-1 resize-none rounded-md border border-input bg-background px-3 py-2 text-sm outline-none focus:ring-1 focus:ring-ring"
          placeholder={state.exited ? "The chat has ended" : "Message Claude"}
          value={draft}
          disabled={state.exited || !!startError}
          rows={2}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.shiftKey) send(e);
          }}
          data-testid="chat-input"
        />
        <Button type="submit" disabled={!draft.trim() || state.exited || !!startError} aria-label="Send" data-testid="chat-send">
          <Send />
        </Button>
      </form>
    </div>
  );
}

function ChatRow({ item, onDecide, exited }: { item: ChatItem; onDecide: (id: string, d: "allow" | "deny") => void; exited: boolean }) {
  switch (item.kind) {
    case "user":
      return (
        <div className="ml-auto max-w-[80%] whitespace-pre-wrap rounded-lg bg-primary px-3 py-2 text-sm text-primary-foreground" data-testid="chat-user">
          {item.text}
        </div>
      );
    case "assistant":
      return (
        <div className="max-w-[90%] whitespace-pre-wrap text-sm leading-relaxed" data-testid="chat-assistant">
          {item.text}
        </div>
      );
    case "reasoning":
      return <div className="max-w-[90%] whitespace-pre-wrap text-xs italic text-muted-foreground">{item.text}</div>;
    case "tool":
      return (
        <div className="max-w-[90%] rounded-md border border-border bg-muted/40 text-xs" data-testid="chat-tool">
          <div className="flex items-center gap-2 border-b border-border px-3 py-1.5 font-medium">
            <TerminalSquare className="size-3.5" />
            {item.name}
            {item.result === undefined && <span className="text-muted-foreground">running…</span>}
          </div>
          <pre className="overflow-x-auto whitespace-pre-wrap px-3 py-2 font-mono">{toolSummary(item.name, item.input)}</pre>
          {item.result !== undefined && (
            <pre className={cn("overflow-x-auto whitespace-pre-wrap border-t border-border px-3 py-2 font-mono", item.isError && "text-destructive")}>
              {item.result}
            </pre>
          )}
        </div>
      );
    case "approval":
      return (
        <div className="max-w-[90%] rounded-md border border-amber-500/60 bg-amber-500/10 px-3 py-2 text-sm" data-testid="chat-approval">
          <p>
            Claude wants to use <strong>{item.name}</strong>: <code className="font-mono text-xs">{toolSummary(item.name, item.input)}</code>
          </p>
          {item.decision ? (
            <p className="pt-1 text-xs text-muted-foreground">
              {item.decision === "allow" ? "Allowed" : item.decision === "deny" ? "Denied" : "No longer waiting"}
            </p>
          ) : (
            <div className="flex gap-2 pt-2">
              <Button size="sm" onClick={() => onDecide(item.approvalId, "allow")} disabled={exited} data-testid="chat-allow">
                <Check className="size-3" />
                Allow
              </Button>
              <Button size="sm" variant="outline" onClick={() => onDecide(item.approvalId, "deny")} disabled={exited} data-testid="chat-deny">
                <X className="size-3" />
                Deny
              </Button>
            </div>
          )}
        </div>
      );
    case "turn":
      return (
        <p className="text-[11px] text-muted-foreground" data-testid="chat-turn">
          {item.isError ? "Turn stopped" : "Turn complete"} · {formatCost(item.costUsd)}
        </p>
      );
    case "error":
      return (
        <p role="alert" className="max-w-[90%] rounded-md border border-destructive/50 px-3 py-2 text-sm text-destructive" data-testid="chat-error">
          {item.text}
        </p>
      );
    case "notice":
      return (
        <p role="status" className="max-w-[90%] font-mono text-xs text-amber-500" data-testid="chat-notice">
          {item.text}
        </p>
      );
    case "divider":
      return (
        <p className="border-t border-border pt-2 text-center text-[11px] text-muted-foreground" data-testid="chat-divider">
          {item.text}
        </p>
      );
  }
}
