// What a chat tab keeps of its conversation for the next start, and how it comes back: the
// shown items as JSON in the tab's kept "screen", newest kept when they would not fit.
import { chatReducer, initialChatState, type ChatItem, type ChatState } from "./chatReducer";
import { MAX_SCREEN_BYTES, formatKeptAt } from "./screenSnapshot";

const TRANSCRIPT_VERSION = 1;
const encoder = new TextEncoder();

interface KeptTranscript {
  version: number;
  items: ChatItem[];
}

/** The shown items as kept text; the oldest go first when the whole would exceed the limit. */
export function serializeTranscript(items: ChatItem[]): string {
  let from = 0;
  for (;;) {
    const text = JSON.stringify({ version: TRANSCRIPT_VERSION, items: items.slice(from) } satisfies KeptTranscript);
    if (encoder.encode(text).length <= MAX_SCREEN_BYTES || from >= items.length) return text;
    from += Math.max(1, Math.floor((items.length - from) / 4));
  }
}

const KINDS = new Set<ChatItem["kind"]>(["user", "assistant", "reasoning", "tool", "approval", "turn", "error", "notice", "divider"]);

function isItem(v: unknown): v is ChatItem {
  return !!v && typeof v === "object" && KINDS.has((v as ChatItem).kind) && typeof (v as { key?: unknown }).key === "number";
}

/**
 * The state a restored chat tab starts from: the kept items (a question that was waiting can no
 * longer be answered), then a line saying when they were kept. Kept text that cannot be read
 * gives the line alone.
 */
export function restoredChatState(kept: string, savedAt: number): ChatState {
  let items: ChatItem[] = [];
  try {
    const parsed = JSON.parse(kept) as Partial<KeptTranscript>;
    if (parsed && parsed.version === TRANSCRIPT_VERSION && Array.isArray(parsed.items)) items = parsed.items.filter(isItem);
  } catch {
    items = [];
  }
  items = items.map((i) => {
    if (i.kind === "approval" && !i.decision) return { ...i, decision: "expired" as const };
    if ((i.kind === "assistant" || i.kind === "reasoning") && !i.done) return { ...i, done: true };
    return i;
  });
  const nextKey = items.reduce((max, i) => Math.max(max, i.key), 0) + 1;
  const state: ChatState = { ...initialChatState, items, nextKey };
  return chatReducer(state, { type: "restored", text: `Restored — ${formatKeptAt(savedAt)}` });
}
