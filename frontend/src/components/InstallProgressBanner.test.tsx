import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ current: null as any }));
vi.mock("../backend/runtime", async () => {
  const { createFakeBridge } = await import("../test/fakeBridge");
  bridge.current = createFakeBridge();
  return { on: bridge.current.on };
});

const { InstallProgressBanner, appendBannerLines, BANNER_LINGER_MS } = await import("./InstallProgressBanner");
const { TooltipProvider } = await import("./ui/tooltip");

const emit = (name: string, ...args: unknown[]) => act(async () => bridge.current.emit(name, ...args));
const record = (over: Record<string, unknown>) => ({
  currentDepId: "go",
  currentDepName: "Go",
  completedCount: 1,
  totalCount: 3,
  currentElapsed: 10,
  currentEstimate: 45,
  totalElapsed: 40,
  totalEstimate: 160,
  status: "installing",
  failedDeps: null,
  ...over,
});

function show(props: Record<string, unknown> = {}) {
  const onComplete = vi.fn();
  const view = render(
    <TooltipProvider>
      <InstallProgressBanner onComplete={onComplete} missingDependencies {...props} />
    </TooltipProvider>,
  );
  return { onComplete, ...view };
}

beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => vi.useRealTimers());

describe("appendBannerLines", () => {
  it("keeps the last 50 of 60 lines, counting several lines per piece", () => {
    let state = { lines: [] as string[], partial: "" };
    for (let i = 1; i <= 30; i++) state = appendBannerLines(state.lines, state.partial, `line ${2 * i - 1}\r\nline ${2 * i}\n`);
    expect(state.lines).toHaveLength(50);
    expect(state.lines[0]).toBe("line 11");
    expect(state.lines[49]).toBe("line 60");
  });

  it("joins a line split across pieces and drops colours", () => {
    let state = appendBannerLines([], "", "\x1b[32m==>\x1b[0m Pour");
    state = appendBannerLines(state.lines, state.partial, "ing go\r\n");
    expect(state).toEqual({ lines: ["==> Pouring go"], partial: "" });
  });
});

describe("InstallProgressBanner", () => {
  it("stays hidden until a record arrives, then shows the queue with its bar and time left", async () => {
    show();
    expect(screen.queryByTestId("install-banner")).toBeNull();
    await emit("setup:queue-progress", record({}));
    expect(screen.getByTestId("banner-text")).toHaveTextContent("Installing Go... (2/3)");
    expect(screen.getByTestId("install-banner")).toHaveTextContent("~2m");
  });

  it("expanded, it shows the kept lines", async () => {
    show();
    await emit("setup:queue-progress", record({}));
    await emit("setup:output", "go: downloading\r\ngo: done\r\n");
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Expand" }));
    });
    expect(screen.getByTestId("banner-lines")).toHaveTextContent("go: downloading go: done");
  });

  it("shows the final state, then goes after five seconds and reports done", async () => {
    const { onComplete } = show();
    await emit("setup:queue-progress", record({}));
    await emit("setup:queue-progress", record({ status: "done", completedCount: 3, currentDepName: "" }));
    expect(screen.getByTestId("banner-text")).toHaveTextContent("All tools installed");
    await act(async () => vi.advanceTimersByTime(BANNER_LINGER_MS - 100));
    expect(onComplete).not.toHaveBeenCalled();
    expect(screen.getByTestId("install-banner")).toBeInTheDocument();
    await act(async () => vi.advanceTimersByTime(200));
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId("install-banner")).toBeNull();
  });

  it("on error counts the failures and does not report done", async () => {
    const { onComplete } = show();
    await emit("setup:queue-progress", record({ status: "error", completedCount: 3, failedDeps: ["go", "jq"] }));
    expect(screen.getByTestId("banner-text")).toHaveTextContent("1 of 3 tools installed");
    await act(async () => vi.advanceTimersByTime(BANNER_LINGER_MS + 100));
    expect(onComplete).not.toHaveBeenCalled();
  });

  it("a dismissal holds against later records while tools are missing", async () => {
    show();
    await emit("setup:queue-progress", record({}));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    });
    await emit("setup:queue-progress", record({ completedCount: 2 }));
    expect(screen.queryByTestId("install-banner")).toBeNull();
  });

  it("shows AI clients installing in the background and their failures", async () => {
    const onDismissAIFailures = vi.fn();
    show({ aiInstalling: "Codex", aiFailures: [{ id: "claude", name: "Claude Code", message: "exit status 7" }], onDismissAIFailures });
    const banner = screen.getByTestId("install-banner");
    expect(banner).toHaveTextContent("Installing Codex in the background...");
    expect(screen.getByTestId("banner-ai-failure")).toHaveTextContent("Claude Code could not be installed: exit status 7");
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    });
    expect(onDismissAIFailures).toHaveBeenCalled();
  });
});
