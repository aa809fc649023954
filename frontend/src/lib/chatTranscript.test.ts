import { describe, expect, it } from "vitest";
import type { ChatItem } from "./chatReducer";
import { restoredChatState, serializeTranscript } from "./chatTranscript";
import { MAX_SCREEN_BYTES } from "./screenSnapshot";

const savedAt = new Date(2026, 11, 18, 9, 5).getTime();

describe("chat transcript", () => {
  it("comes back as it was kept, then a line saying when", () => {
    const items: ChatItem[] = [
      { kind: "user", key: 1, text: "hi" },
      { kind: "tool", key: 2, toolId: "t", name: "Bash", input: { command: "ls" }, result: "a\nb", isError: false },
      { kind: "turn", key: 3, costUsd: 0.01, isError: false, subtype: "success" },
    ];
    const state = restoredChatState(serializeTranscript(items), savedAt);
    expect(state.items.slice(0, 3)).toEqual(items);
    expect(state.items[3]).toEqual({ kind: "divider", key: 4, text: "Restored — 2026-12-18 09:05" });
    expect(state.nextKey).toBe(5);
    expect(state.running).toBe(false);
  });

  it("keeps the newest items when the whole would be too large", () => {
    const big = "x".repeat(400 * 1024);
    const items: ChatItem[] = Array.from({ length: 8 }, (_, i) => ({ kind: "user" as const, key: i + 1, text: `${i}${big}` }));
    const kept = serializeTranscript(items);
    expect(new TextEncoder().encode(kept).length).toBeLessThanOrEqual(MAX_SCREEN_BYTES);
    const back = restoredChatState(kept, savedAt).items.filter((i) => i.kind === "user");
    expect(back.length).toBeGreaterThan(0);
    expect(back.at(-1)).toEqual(items.at(-1));
  });

  it.each([
    ["not JSON", "{oops"],
    ["a terminal screen", "\x1b[31mred\x1b[0m\r\n"],
    ["a newer version", JSON.stringify({ version: 2, items: [{ kind: "user", key: 1, text: "hi" }] })],
    ["items that are not items", JSON.stringify({ version: 1, items: [{ kind: "script", key: 1 }, 5, null] })],
  ])("%s gives the line alone", (_name, kept) => {
    const state = restoredChatState(kept, savedAt);
    expect(state.items).toEqual([{ kind: "divider", key: 1, text: "Restored — 2026-12-18 09:05" }]);
  });
});
