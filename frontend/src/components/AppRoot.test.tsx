import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

// Backend answers for the start-up decision; terminals are stand-ins that
// show their props, so the test sees which tabs exist and what they run.
const answers = { setupComplete: true, depsReady: true, prefs: {} as Record<string, string>, running: new Set<string>() };
const aiInstalls: string[] = [];
// What the last run kept, and what this one writes back.
let kept: { tabs: unknown[] | null; activeId: string; notice: string } = { tabs: null, activeId: "", notice: "" };
const keptCalls: string[] = [];
let wizardResult: unknown = null;
const handlers = new Map<string, Set<(...args: any[]) => unknown>>();
const emit = (name: string, ...args: unknown[]) => {
  for (const cb of [...(handlers.get(name) ?? [])]) cb(...args);
};

vi.mock("../backend/app", () => ({
  IsSetupComplete: async () => answers.setupComplete,
  AreDepsReady: async () => ({ ready: answers.depsReady, xcodeInstalled: true, missing: answers.depsReady ? null : ["homebrew"] }),
  CheckCommandExists: async () => false,
  GetSetupWorkspace: async () => "/home/u/quillet",
  GetGuardStatus: async () => "",
  GetBoundaryInfo: async () => ({ places: ["/tmp", "~/.claude"], unavailable: "", shortfall: "" }),
  GetPreference: async (k: string) => answers.prefs[k] ?? "",
  SavePreference: async () => {},
  GetVersion: async () => "0.3.10",
  GetHomeDir: async () => "/home/u",
  ListTrashedItems: async () => null,
  RestoreTrashedItem: async () => "",
  GetBundledSkills: async () => [
    {
      id: "pdf-tools",
      name: "PDF Tools",
      description: "PDFs.",
      category: "productivity",
      installCommand: "bash ~/.config/quillet/skills/setup_pdf_tools.sh",
      cliCommand: "pdfkit",
      commandFile: "pdf.md",
    },
  ],
  FileExists: async () => false,
  GetCommandContent: async (name: string) => {
    throw new Error(`command not found: ${name}`);
  },
  RegisterBundledSkill: async () => {},
  ExtractSkills: async () => {},
  UninstallSkill: async () => {},
  CheckDependencies: async () => null,
  GetInstallEstimates: async () => ({}),
  RunAIToolInstall: async (id: string) => void aiInstalls.push(id),
  IsAuthenticated: async () => false,
  SessionHasRunningProgram: async (id: string) => answers.running.has(id),
  LoadSavedTabs: async () => {
    keptCalls.push("LoadSavedTabs");
    return kept;
  },
  SaveTab: async (id: string) => void keptCalls.push(`SaveTab ${id}`),
  SaveTabLayout: async (ids: string[], active: string) => void keptCalls.push(`SaveTabLayout ${ids.join(",")} active=${active}`),
  ForgetSavedTabs: async () => void keptCalls.push("ForgetSavedTabs"),
}));
// The wizard has its own tests; here it finishes with a chosen result.
vi.mock("./OnboardingWizard", () => ({
  OnboardingWizard: (p: { onComplete: (r: unknown) => void }) => (
    <button data-testid="onboarding" onClick={() => p.onComplete(wizardResult)}>
      finish wizard
    </button>
  ),
}));
vi.mock("../hooks/useSetupTerminal", () => ({
  useSetupTerminal: () => ({ containerRef: () => {}, write() {}, clear() {}, ensureOpen() {} }),
}));
vi.mock("../backend/runtime", () => ({
  on: (name: string, cb: (...args: any[]) => unknown) => {
    if (!handlers.has(name)) handlers.set(name, new Set());
    handlers.get(name)!.add(cb);
    return () => handlers.get(name)?.delete(cb);
  },
}));
vi.mock("./TerminalTab", () => ({
  TerminalTab: (p: {
    sessionId: string;
    active: boolean;
    workDir: string;
    startupCommand: string;
    restored?: { screen: string };
    onResume?: () => void;
  }) => (
    <div
      data-testid="term"
      data-active={p.active}
      data-workdir={p.workDir}
      data-startup={p.startupCommand}
      data-restored={p.restored?.screen ?? ""}
    >
      {p.sessionId}
      {p.onResume && <button onClick={p.onResume}>Resume conversation</button>}
    </div>
  ),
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
  answers.running = new Set();
  handlers.clear();
  aiInstalls.length = 0;
  kept = { tabs: null, activeId: "", notice: "" };
  keptCalls.length = 0;
  window.matchMedia ??= ((q: string) => ({ matches: false, media: q, addEventListener() {}, removeEventListener() {} })) as any;
});

async function start() {
  // Fresh stores per test: the page keeps one of each for its whole life.
  const { AppRoot } = await import("./AppRoot");
  const { decideStartup } = await import("../lib/startupDecision");
  const api = await import("../backend/app");
  const { clientStore } = await import("../stores/clientStore");
  await act(async () => {
    // The missing-tools check without its wait: these tests are about what the answer shows.
    render(<AppRoot startup={decideStartup(api, clientStore, { laterCheckDelayMs: 0 })} />);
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

  it("shows the account block signed out until a sign-in succeeds", async () => {
    await start();
    expect(screen.getByTestId("nav-user-name")).toHaveTextContent("Not logged in");
    expect(screen.getByTestId("nav-user-email")).toHaveTextContent("Free");
  });

  it("shows first-run setup when setup is not complete", async () => {
    answers.setupComplete = false;
    await start();
    expect(screen.getByTestId("onboarding")).toBeInTheDocument();
    expect(terms()).toHaveLength(0);
  });

  it("handles the tab shortcuts of this platform and leaves plain Ctrl+letter to the terminal", async () => {
    await start();
    const selected = () => screen.getAllByRole("tab").map((t) => t.getAttribute("aria-selected"));
    await press("t");
    await press("w");
    expect(selected()).toEqual(["true"]);
    await press("T", { shiftKey: true });
    await press("T", { shiftKey: true });
    expect(selected()).toEqual(["false", "false", "true"]);
    await press("PageUp");
    expect(selected()).toEqual(["false", "true", "false"]);
    await press("PageDown");
    await press("PageDown");
    expect(selected()).toEqual(["true", "false", "false"]);
    await press("W", { shiftKey: true });
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual(["Terminal 2", "Terminal 3"]);
  });

  it("asks before closing a tab that runs a program, by key or button; an idle tab closes at once", async () => {
    await start();
    await press("T", { shiftKey: true });
    const ids = () => terms().map((t) => t.textContent!);
    const [first, second] = ids();
    answers.running.add(second);

    await press("W", { shiftKey: true });
    expect(screen.getByRole("alertdialog")).toHaveTextContent("A program is still running in this tab. Close it anyway?");
    expect(ids()).toEqual([first, second]);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(ids()).toEqual([first, second]);

    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Close Terminal 2" }));
    });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Close Tab" }));
    });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(ids()).toEqual([first]);

    // Nothing runs in the first tab: it closes without a question (and a fresh one opens).
    await press("W", { shiftKey: true });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual(["Terminal 3"]);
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
      emit("setup:queue-progress", { status: "installing", completedCount: 0, totalCount: 1, currentDepName: "Homebrew" });
    });
    expect(screen.queryByText("Install Missing Dependencies")).toBeNull();
    await act(async () => {
      emit("setup:queue-progress", { status: "done", completedCount: 1, totalCount: 1 });
    });
    expect(screen.queryByText("Install Missing Dependencies")).toBeNull();
    expect(screen.queryByTestId("dependency-screen")).toBeNull();
  });

  it("hands over from the wizard: first tab in the chosen workspace, chosen clients installed once the queue ends, even in error", async () => {
    answers.setupComplete = false;
    answers.depsReady = false;
    wizardResult = { workspacePath: "/home/u/work", depsInstalling: true, selectedTools: ["claude", "opencode"] };
    await start();
    await act(async () => emit("setup:queue-progress", { status: "installing", completedCount: 0, totalCount: 2, currentDepName: "Go" }));
    await act(async () => {
      fireEvent.click(screen.getByTestId("onboarding"));
    });
    expect(terms()).toHaveLength(1);
    expect(terms()[0]).toHaveAttribute("data-workdir", "/home/u/work");
    expect(aiInstalls).toEqual([]);
    expect(screen.getByTestId("banner-text")).toHaveTextContent("Installing Go... (1/2)");

    await act(async () => emit("setup:queue-progress", { status: "error", completedCount: 2, totalCount: 2, failedDeps: ["go"] }));
    expect(aiInstalls).toEqual(["claude"]);
    expect(screen.getByText("Install Missing Dependencies")).toBeInTheDocument();
    await act(async () => emit("setup:ai-install-done", "claude", false, "exit status 1"));
    expect(screen.getByTestId("banner-ai-failure")).toHaveTextContent("Claude Code could not be installed: exit status 1");
  });

  it("the installer opened while a queue runs follows it and has a way back to the terminals", async () => {
    answers.depsReady = false;
    await start();
    await act(async () => emit("setup:queue-progress", { status: "installing", currentDepId: "go", currentDepName: "Go", completedCount: 0, totalCount: 2 }));
    await act(async () => {
      fireEvent.click(screen.getByText("New Chat"));
    });
    expect(screen.getByTestId("dependency-screen")).toHaveAttribute("data-state", "installing");
    expect(screen.queryByText(/Install Missing Tools/)).toBeNull();
    await act(async () => {
      fireEvent.click(screen.getByText("Back to terminals"));
    });
    expect(screen.queryByTestId("dependency-screen")).toBeNull();
    expect(terms()[0]).toHaveAttribute("data-active", "true");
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

  it("installing a skill opens a tab whose start-up command is the set-up", async () => {
    await start();
    await act(async () => {
      fireEvent.click(document.querySelector('[data-nav-item="skills"]') as HTMLElement);
    });
    const install = await screen.findByRole("button", { name: "Install" });
    await act(async () => {
      fireEvent.click(install);
      for (let i = 0; i < 10; i++) await Promise.resolve();
    });
    expect(terms()).toHaveLength(2);
    expect(terms()[1].dataset.startup).toMatch(/^bash ~\/\.config\/quillet\/skills\/setup_pdf_tools\.sh \|\| /);
    expect(terms()[1]).toHaveAttribute("data-active", "true");
    expect(screen.getAllByRole("tab")[1]).toHaveTextContent("PDF Tools Setup");
  });

  it("brings the kept tabs back in order with the active one active, in their folders, then keeps the order", async () => {
    const keptTab = (id: string, title: string, folder: string, aiTool: string, screen: string) => ({
      id, kind: "terminal", title, folder, aiTool, launch: "", chatSessionId: "", screen, savedAt: 1_760_000_000_000,
    });
    kept = {
      tabs: [
        keptTab("session-4-100", "Claude", "/home/u/quillet/site", "claude", "\x1b[32mdone\x1b[0m"),
        keptTab("session-7-200", "Terminal 7", "", "", "plain"),
      ],
      activeId: "session-4-100",
      notice: "",
    };
    await start();
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual(["Claude", "Terminal 7"]);
    expect(screen.getAllByRole("tab").map((t) => t.getAttribute("aria-selected"))).toEqual(["true", "false"]);
    expect(terms().map((t) => t.getAttribute("data-workdir"))).toEqual(["/home/u/quillet/site", "/home/u/quillet"]);
    expect(terms().map((t) => t.getAttribute("data-restored"))).toEqual(["\x1b[32mdone\x1b[0m", "plain"]);
    expect(terms().map((t) => t.getAttribute("data-startup"))).toEqual(["", ""]);
    // The order is written only after the kept tabs are back, and it is theirs.
    expect(keptCalls).toEqual(["LoadSavedTabs", "SaveTabLayout session-4-100,session-7-200 active=session-4-100"]);
    expect(screen.queryByTestId("tabs-notice")).toBeNull();

    // A new tab continues the numbering past the kept ones.
    await press("T", { shiftKey: true });
    expect(screen.getAllByRole("tab").at(-1)).toHaveTextContent("Terminal 8");

    // Only the tab that ran an AI client offers to resume; resuming puts the client's own
    // continue in the tab's place, in its folder, with the kept lines still above.
    expect(screen.getAllByText("Resume conversation")).toHaveLength(1);
    await act(async () => {
      fireEvent.click(screen.getByText("Resume conversation"));
    });
    const resumed = terms()[0];
    expect(screen.getAllByRole("tab")[0]).toHaveTextContent("Claude");
    expect(resumed.getAttribute("data-startup")).toContain("claude --permission-mode default --continue");
    expect(resumed.getAttribute("data-startup")).toContain("if ! command -v claude");
    expect(resumed).toHaveAttribute("data-workdir", "/home/u/quillet/site");
    expect(resumed).toHaveAttribute("data-restored", "\x1b[32mdone\x1b[0m");
    expect(resumed.textContent).not.toContain("session-4-100");
    expect(screen.queryAllByText("Resume conversation")).toHaveLength(0);
  });

  it("a start whose kept tabs could not be read opens one fresh tab and shows one notice", async () => {
    kept = { tabs: null, activeId: "", notice: "Your saved tabs could not be read, so quillet started with a fresh tab." };
    await start();
    expect(terms()).toHaveLength(1);
    expect(screen.getByRole("tab")).toHaveTextContent("Terminal 1");
    expect(screen.getByTestId("tabs-notice")).toHaveTextContent("could not be read");
    await act(async () => {
      fireEvent.click(screen.getByLabelText("Dismiss"));
    });
    expect(screen.queryByTestId("tabs-notice")).toBeNull();
  });

  it("with restoring switched off nothing is loaded or written", async () => {
    answers.prefs = { restoreTabs: "false" };
    kept = { tabs: [{ id: "session-1-1", kind: "terminal", title: "Old", folder: "", aiTool: "", launch: "", chatSessionId: "", screen: "", savedAt: 0 }], activeId: "", notice: "" };
    await start();
    expect(screen.getByRole("tab")).toHaveTextContent("Terminal 1");
    expect(keptCalls).toEqual([]);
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
