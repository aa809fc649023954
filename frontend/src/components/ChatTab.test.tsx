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
  CloseChatSession: vi.fn(() => Promise.resolve()),
  InterruptChat: vi.fn(() => Promise.resolve()),
  RespondToChatApproval: vi.fn(() => Promise.resolve()),
  SendChatMessage: vi.fn(() => Promise.resolve()),
}));

const { ChatTab } = await import("./ChatTab");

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
});
