// What a chat tab shows, rebuilt from the session's events alone: the user's
// messages, the assistant's answers, tool calls as cards with their results,
// approvals waiting for the user, the cost of each turn, the guard's notices,
// errors and the end.

/** One event of a structured chat session ("chat:event:<id>"). */
export interface RuntimeEvent {
  type: string;
  text?: string;
  data?: Record<string, unknown>;
}

export type ChatItem =
  | { kind: "user"; key: number; text: string }
  | { kind: "assistant"; key: number; text: string; done: boolean }
  | { kind: "reasoning"; key: number; text: string; done: boolean }
  | { kind: "tool"; key: number; toolId: string; name: string; input: Record<string, unknown> | null; result?: string; isError?: boolean }
  | { kind: "approval"; key: number; approvalId: string; name: string; input: Record<string, unknown> | null; decision?: "allow" | "deny" | "expired" }
  | { kind: "turn"; key: number; costUsd: number; isError: boolean; subtype: string }
  | { kind: "error"; key: number; text: string }
  /** A line for the person from outside the conversation, such as the guard refusing a removal. */
  | { kind: "notice"; key: number; text: string }
  /** A quiet line between parts of the conversation, such as where a restored one picks up. */
  | { kind: "divider"; key: number; text: string };

export interface ChatState {
  items: ChatItem[];
  model: string;
  /** The assistant's own id of the conversation, once it has said it ("" before). */
  sessionId: string;
  /** A message was sent and its turn has not completed yet. */
  running: boolean;
  exited: boolean;
  exitText: string;
  nextKey: number;
}

export type ChatAction =
  | { type: "event"; event: RuntimeEvent }
  | { type: "sent"; text: string }
  | { type: "decided"; approvalId: string; decision: "allow" | "deny" }
  | { type: "exit" }
  | { type: "restored"; text: string };

export const initialChatState: ChatState = { items: [], model: "", sessionId: "", running: false, exited: false, exitText: "", nextKey: 1 };

function str(v: unknown): string {
  return typeof v === "string" ? v : "";
}

function obj(v: unknown): Record<string, unknown> | null {
  return v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
}

/** A ChatItem before it has its key. */
type NewChatItem = ChatItem extends infer T ? (T extends ChatItem ? Omit<T, "key"> : never) : never;

function push(state: ChatState, item: NewChatItem): ChatState {
  return { ...state, items: [...state.items, { ...item, key: state.nextKey } as ChatItem], nextKey: state.nextKey + 1 };
}

/** Adds a piece of text to the open bubble of `kind`, or opens one. */
function appendText(state: ChatState, kind: "assistant" | "reasoning", text: string): ChatState {
  if (!text) return state;
  const last = state.items.at(-1);
  if (last && last.kind === kind && !last.done) {
    const items = state.items.slice(0, -1);
    items.push({ ...last, text: last.text + text });
    return { ...state, items };
  }
  return push(state, { kind, text, done: false });
}

function closeBubbles(state: ChatState): ChatState {
  return {
    ...state,
    items: state.items.map((i) => ((i.kind === "assistant" || i.kind === "reasoning") && !i.done ? { ...i, done: true } : i)),
  };
}

function applyEvent(state: ChatState, ev: RuntimeEvent): ChatState {
  const data = obj(ev.data) ?? {};
  switch (ev.type) {
    case "session.started":
      return { ...state, model: str(data.model) || state.model, sessionId: str(data.sessionId) || state.sessionId };
    case "content.delta":
      return appendText(state, "assistant", str(ev.text));
    case "reasoning.delta":
      return appendText(state, "reasoning", str(ev.text));
    case "message.completed":
      return closeBubbles(state);
    case "tool.started":
      return push(closeBubbles(state), { kind: "tool", toolId: str(data.toolId), name: str(data.name) || str(ev.text), input: obj(data.input) });
    case "tool.completed": {
      const toolId = str(data.toolId);
      let idx = state.items.length - 1;
      while (idx >= 0 && !(state.items[idx].kind === "tool" && (state.items[idx] as { toolId: string }).toolId === toolId)) idx -= 1;
      if (idx < 0) return state;
      const items = state.items.slice();
      items[idx] = { ...(items[idx] as Extract<ChatItem, { kind: "tool" }>), result: str(ev.text), isError: data.isError === true };
      return { ...state, items };
    }
    case "approval.requested":
      return push(state, { kind: "approval", approvalId: str(data.approvalId), name: str(data.name) || str(ev.text), input: obj(data.input) });
    case "turn.completed": {
      // A question still open when the turn ends can no longer be answered.
      const items = state.items.map((i) => (i.kind === "approval" && !i.decision ? { ...i, decision: "expired" as const } : i));
      const cost = typeof data.costUsd === "number" ? data.costUsd : 0;
      return push(closeBubbles({ ...state, items, running: false }), {
        kind: "turn",
        costUsd: cost,
        isError: data.isError === true,
        subtype: str(data.subtype),
      });
    }
    case "error":
      return push(state, { kind: "error", text: str(ev.text) || "Something went wrong." });
    case "notice":
      return str(ev.text) ? push(state, { kind: "notice", text: str(ev.text) }) : state;
    case "session.exited":
      return { ...closeBubbles(state), running: false, exited: true, exitText: str(ev.text) };
    default:
      return state;
  }
}

export function chatReducer(state: ChatState, action: ChatAction): ChatState {
  switch (action.type) {
    case "event":
      return applyEvent(state, action.event);
    case "sent":
      return push({ ...closeBubbles(state), running: true }, { kind: "user", text: action.text });
    case "decided":
      return {
        ...state,
        items: state.items.map((i) => (i.kind === "approval" && i.approvalId === action.approvalId ? { ...i, decision: action.decision } : i)),
      };
    case "exit":
      return { ...state, running: false, exited: true };
    case "restored":
      return push(state, { kind: "divider", text: action.text });
  }
}

/** "$0.0003" for a turn's cost; "$0.00" when nothing was charged. */
export function formatCost(usd: number): string {
  if (!(usd > 0)) return "$0.00";
  return usd < 0.01 ? `$${usd.toPrecision(2)}` : `$${usd.toFixed(2)}`;
}

/** The command line a tool card shows: Bash's command, else the input as JSON. */
export function toolSummary(name: string, input: Record<string, unknown> | null): string {
  if (!input) return name;
  if (typeof input.command === "string") return input.command;
  if (typeof input.file_path === "string") return input.file_path;
  return JSON.stringify(input);
}
