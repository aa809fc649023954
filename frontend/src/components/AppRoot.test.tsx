import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

// Backend answers for the start-up decision; terminals are stand-ins that
// show their props, so the test sees which tabs exist and what they run.
const answers = { setupComplete: true, depsReady: true, prefs: {} as Record<string, string> };
const handlers = new Map<string, (...args: any[]) => unknown>();

vi.mock("../backend/app", () => ({
  IsSetupComplete: async () => answers.setupComplete,
  AreDepsReady: async () => ({ ready: answers.depsReady, xcodeInstalled: true, missing: answers.depsReady ? null : ["homebrew"] }),
  CheckCommandExists: async () => false,
  GetSetupWorkspace: async () => "/home/u/quillet",
  GetPreference: async (k: string) => answers.prefs[k] ?? "",
  SavePreference: async () => {},
  GetVersion: async () => "0.3.10",
}));
vi.mock("../backend/runtime", () => ({
  on: (name: string, cb: (...args: any[]) => unknown) => {
    handlers.set(name, cb);
    return () => handlers.delete(name);
  },
  off: () => {},
}));
vi.mock("./TerminalTab", () => ({
  TerminalTab: (p: { sessionId: string; active: boolean; workDir: string; startupCommand: string }) => (
    <div data-testid="term" data-active={p.active} data-workdir={p.workDir} data-startup={p.startupCommand}>
      {p.sessionId}
    </div>
  ),
  requestTerminalFocus: () => {},
}));

vi.mock("./ChatTab", () => ({
  ChatTab: (p: { sessionId: string; active: boolean }) => (
    <div data-testid="chat" data-active={p.active}>
      {p.sessionId}
    </div>
  ),
}));

beforeEach(() => {
  vi.resetModules();
  answers.setupComplete = true;
  answers.depsReady = true;
  answers.prefs = {};
  handlers.clear();
  window.matchMedia ??= ((q: string) => ({ matches: false, media: q, addEventListener() {}, removeEventListener() {} })) as any;
});

async function start() {
  // Fresh stores per test: the page keeps one of each for its whole life.
  const { AppRoot } = await import("./AppRoot");
  await act(async () => {
    render(<AppRoot />);
  });
}

const terms = () => screen.queryAllByTestId("term");
const press = (key: string, extra: Partial<KeyboardEventInit> = {}) =>
  act(async () => {
    fireEvent.keyDown(window, { key, ctrlKey: true, ...extra });
  });

describe("AppRoot", () => {
  it("opens the workspace with one plain tab in the workspace folder", async () => {
    await start();
    expect(terms()).toHaveLength(1);
    expect(terms()[0]).toHaveAttribute("data-workdir", "/home/u/quillet");
    expect(terms()[0]).toHaveAttribute("data-startup", "");
    expect(screen.getByRole("tab")).toHaveTextContent("Terminal 1");
    expect(screen.queryByText("Install Missing Dependencies")).toBeNull();
  });

  it("shows first-run setup when setup is not complete", async () => {
    answers.setupComplete = false;
    await start();
    expect(screen.getByTestId("onboarding")).toBeInTheDocument();
    expect(terms()).toHaveLength(0);
  });

  it("handles the tab shortcuts", async () => {
    await start();
    await press("t");
    await press("t");
    expect(screen.getAllByRole("tab").map((t) => t.getAttribute("aria-selected"))).toEqual(["false", "false", "true"]);
    await press("{", { shiftKey: true });
    expect(screen.getAllByRole("tab").map((t) => t.getAttribute("aria-selected"))).toEqual(["false", "true", "false"]);
    await press("}", { shiftKey: true });
    await press("}", { shiftKey: true });
    expect(screen.getAllByRole("tab").map((t) => t.getAttribute("aria-selected"))).toEqual(["true", "false", "false"]);
    await press("w");
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual(["Terminal 2", "Terminal 3"]);
  });

  it("New Chat opens a Claude tab running the ensured launch command", async () => {
    answers.prefs = { skipPermissions: "true" };
    await start();
    await act(async () => {
      fireEvent.click(screen.getByText("New Chat"));
    });
    const tabs = screen.getAllByRole("tab");
    expect(tabs.at(-1)).toHaveTextContent("Claude");
    expect(tabs.at(-1)).toHaveAttribute("aria-selected", "true");
    expect(terms().at(-1)!.getAttribute("data-startup")).toContain("claude --dangerously-skip-permissions");
    await act(async () => {
      fireEvent.click(screen.getByText("Resume Chat"));
    });
    expect(screen.getAllByRole("tab").at(-1)).toHaveTextContent("Claude Resume");
    expect(terms().at(-1)!.getAttribute("data-startup")).toContain("claude --dangerously-skip-permissions --resume");
  });

  it("with missing tools, New Chat shows the installer instead of a tab, and a finished queue clears the warning", async () => {
    answers.depsReady = false;
    await start();
    expect(screen.getByText("Install Missing Dependencies")).toBeInTheDocument();
    await act(async () => {
      fireEvent.click(screen.getByText("New Chat"));
    });
    expect(screen.getAllByRole("tab")).toHaveLength(1);
    expect(screen.getByTestId("dependency-screen")).toBeInTheDocument();
    await act(async () => {
      handlers.get("setup:queue-progress")!({ status: "installing" });
    });
    expect(screen.queryByText("Install Missing Dependencies")).toBeNull();
    await act(async () => {
      handlers.get("setup:queue-progress")!({ status: "done" });
    });
    expect(screen.queryByText("Install Missing Dependencies")).toBeNull();
    expect(screen.queryByTestId("dependency-screen")).toBeNull();
  });

  it("Skills and Protections toggle back to the terminal; tabs stay mounted meanwhile", async () => {
    await start();
    const protections = document.querySelector('[data-nav-item="protections"]') as HTMLElement;
    await act(async () => {
      fireEvent.click(protections);
    });
    expect(terms()[0]).toHaveAttribute("data-active", "false");
    await act(async () => {
      fireEvent.click(protections);
    });
    expect(terms()[0]).toHaveAttribute("data-active", "true");
  });

  it("the theme button switches the root's data-theme", async () => {
    await start();
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);
    await act(async () => {
      fireEvent.click(screen.getByTestId("theme-toggle"));
    });
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    await act(async () => {
      fireEvent.click(screen.getByTestId("theme-toggle"));
    });
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    document.documentElement.removeAttribute("data-theme");
  });
});
