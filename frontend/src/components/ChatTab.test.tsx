import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ current: null as any }));
vi.mock("../backend/runtime", async () => {
  const { createFakeBridge } = await import("../test/fakeBridge");
  bridge.current = createFakeBridge();
  return { on: bridge.current.on };
});
vi.mock("../backend/app", () => ({
  CreateChatSession: vi.fn(() => Promise.resolve()),
  ResumeChatSession: vi.fn(() => Promise.resolve()),
  CloseChatSession: vi.fn(() => Promise.resolve()),
  InterruptChat: vi.fn(() => Promise.resolve()),
  RespondToChatApproval: vi.fn(() => Promise.resolve()),
  SendChatMessage: vi.fn(() => Promise.resolve()),
}));

const { ChatTab } = await import("./ChatTab");
const app = await import("../backend/app");
const { serializeTranscript } = await import("../lib/chatTranscript");

const emit = (name: string, ...args: unknown[]) => act(async () => bridge.current.emit(name, ...args));

describe("ChatTab", () => {
  it("shows the guard's refusal as a notice line between the tool call and its result", async () => {
    render(<ChatTab sessionId="c1" />);
    const line = "quillet: system files are protected: /etc/hosts";
    await emit("chat:event:c1", { type: "tool.started", text: "Bash", data: { toolId: "t1", name: "Bash", input: { command: "rm /etc/hosts" } } });
    await emit("chat:event:c1", { type: "notice", text: line });
    await emit("chat:event:c1", { type: "tool.completed", text: "rm: cannot remove '/etc/hosts': Permission denied", data: { toolId: "t1", isError: true } });

    const notice = screen.getByTestId("chat-notice");
    expect(notice.textContent).toBe(line);
    expect(notice.getAttribute("role")).toBe("status");
    // In the conversation's order: after the tool card it belongs to.
    const tool = screen.getByText("rm /etc/hosts");
    expect(tool.compareDocumentPosition(notice) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    // Another session's notice does not show here.
    await emit("chat:event:c2", { type: "notice", text: "quillet: elsewhere" });
    expect(screen.queryByText("quillet: elsewhere")).toBeNull();
  });

  it("brings a kept conversation back, continues it by the assistant's id and keeps it again", async () => {
    const transcript = serializeTranscript([
      { kind: "user", key: 1, text: "remember the word pineapple" },
      { kind: "assistant", key: 2, text: "I will remember it.", done: false },
      { kind: "approval", key: 3, approvalId: "a1", name: "Bash", input: { command: "ls" } },
    ]);
    const keep = vi.fn();
    const savedAt = new Date(2026, 11, 18, 9, 5).getTime();
    render(
      <ChatTab
        sessionId="r1"
        workDir="/ws"
        restored={{ screen: transcript, savedAt, folder: "", aiTool: "claude", chatSessionId: "conv-1" }}
        onKeep={keep}
      />,
    );
    expect(screen.getByText("remember the word pineapple")).toBeTruthy();
    expect(screen.getByText("I will remember it.")).toBeTruthy();
    // A question from the last run can no longer be answered.
    expect(screen.getByText("No longer waiting")).toBeTruthy();
    expect(screen.getByTestId("chat-divider").textContent).toBe("Restored — 2026-12-18 09:05");
    expect(app.ResumeChatSession).toHaveBeenCalledWith("r1", "/ws", "conv-1");
    expect(app.CreateChatSession).not.toHaveBeenCalledWith("r1", expect.anything());

    // Kept once the session runs: the same conversation, under the id it was continued by.
    await vi.waitFor(() => expect(keep).toHaveBeenCalled());
    const [kept, id] = keep.mock.calls.at(-1)!;
    expect(id).toBe("conv-1");
    expect(JSON.parse(kept).items.map((i: { kind: string }) => i.kind)).toEqual(["user", "assistant", "approval", "divider"]);
  });

  it("keeps a new conversation with the id the assistant reports, at most every few seconds", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const keep = vi.fn();
      render(<ChatTab sessionId="n1" onKeep={keep} />);
      await vi.waitFor(() => expect(keep).toHaveBeenCalledTimes(1));
      await emit("chat:event:n1", { type: "session.started", data: { model: "m", sessionId: "conv-9" } });
      await emit("chat:event:n1", { type: "content.delta", text: "Hello" });
      await emit("chat:event:n1", { type: "content.delta", text: " there" });
      expect(keep).toHaveBeenCalledTimes(1);
      await act(async () => {
        vi.advanceTimersByTime(5000);
      });
      expect(keep).toHaveBeenCalledTimes(2);
      const [kept, id] = keep.mock.calls[1];
      expect(id).toBe("conv-9");
      expect(JSON.parse(kept).items).toEqual([{ kind: "assistant", key: 1, text: "Hello there", done: false }]);
    } finally {
      vi.useRealTimers();
    }
  });
});
