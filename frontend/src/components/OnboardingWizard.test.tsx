import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ current: null as any }));
const calls: string[] = [];
const answers = {
  installed: [] as string[],
  dirExists: false,
  createFails: "",
  completeFails: false,
  aiInstallRejects: false,
};

vi.mock("../backend/runtime", async () => {
  const { createFakeBridge } = await import("../test/fakeBridge");
  bridge.current = createFakeBridge();
  return { on: bridge.current.on };
});
vi.mock("../hooks/useSetupTerminal", () => ({
  useSetupTerminal: () => ({ containerRef: () => {}, write: (d: string) => calls.push(`term ${d}`), clear() {}, ensureOpen() {} }),
}));
// The dependency step has its own tests; here it is two buttons.
vi.mock("./DependencyScreen", () => ({
  DependencyScreen: (p: { onComplete: () => void; onContinueInBackground?: () => void }) => (
    <div data-testid="deps-stub">
      <button onClick={p.onComplete}>deps done</button>
      <button onClick={p.onContinueInBackground}>deps in background</button>
    </div>
  ),
}));
vi.mock("../backend/app", () => ({
  SavePreference: async (k: string, v: string) => void calls.push(`SavePreference ${k} ${k === "termsAcceptedAt" ? "<time>" : v}`),
  CheckCommandExists: async (c: string) => answers.installed.includes(c),
  RunAIToolInstall: async (id: string) => {
    calls.push(`RunAIToolInstall ${id}`);
    if (answers.aiInstallRejects) throw new Error("unknown dependency: x");
  },
  WriteToAISetup: async () => {},
  GetHomeDir: async () => "/home/ada",
  DirectoryExists: async () => answers.dirExists,
  CreateDirectory: async (p: string) => {
    calls.push(`CreateDirectory ${p}`);
    if (answers.createFails) throw new Error(answers.createFails);
  },
  CompleteOnboarding: async (ws: string, tools: string[], bg: boolean) => {
    calls.push(`CompleteOnboarding ${ws} ${JSON.stringify(tools)} ${bg}`);
    if (answers.completeFails) throw new Error("cannot write setup file");
  },
}));

const { OnboardingWizard } = await import("./OnboardingWizard");
const { TooltipProvider } = await import("./ui/tooltip");

// jsdom lays nothing out: give the terms box a height to scroll through.
const boxSize = (el: HTMLElement, key: "scrollHeight" | "clientHeight") =>
  el.dataset?.testid === "terms-box" ? (key === "scrollHeight" ? 2000 : 400) : 0;
beforeAll(() => {
  for (const key of ["scrollHeight", "clientHeight"] as const) {
    Object.defineProperty(HTMLElement.prototype, key, { configurable: true, get: function (this: HTMLElement) { return boxSize(this, key); } });
  }
  globalThis.requestAnimationFrame ??= ((cb: FrameRequestCallback) => setTimeout(() => cb(0), 0)) as any;
});
afterAll(() => {
  delete (HTMLElement.prototype as any).scrollHeight;
  delete (HTMLElement.prototype as any).clientHeight;
});

beforeEach(() => {
  calls.length = 0;
  Object.assign(answers, { installed: [], dirExists: false, createFails: "", completeFails: false, aiInstallRejects: false });
});

const step = () => screen.getByTestId("onboarding").getAttribute("data-step");
const click = (name: string | RegExp) =>
  act(async () => {
    fireEvent.click(screen.getByRole("button", { name }));
  });
const emit = (name: string, ...args: unknown[]) => act(async () => bridge.current.emit(name, ...args));
const buttons = () => screen.getAllByRole("button").map((b) => b.textContent?.trim());

async function start() {
  const onComplete = vi.fn();
  await act(async () => {
    render(
      <TooltipProvider>
        <OnboardingWizard onComplete={onComplete} />
      </TooltipProvider>,
    );
  });
  return onComplete;
}

async function toDepsStep() {
  await click(/Get Started/);
  const box = screen.getByTestId("terms-box");
  box.scrollTop = 1600;
  await act(async () => {
    fireEvent.scroll(box);
  });
  await click("I Accept");
  await click("Continue");
  expect(step()).toBe("dependencies");
}

async function toAIStep() {
  await toDepsStep();
  await click("deps done");
  expect(step()).toBe("ai-tools");
}

describe("OnboardingWizard", () => {
  it("the terms unlock only within 20 px of the end and stay unlocked", async () => {
    await start();
    await click(/Get Started/);
    expect(step()).toBe("terms");
    const accept = screen.getByRole("button", { name: "I Accept" });
    expect(accept).toBeDisabled();
    expect(screen.getByText("Scroll to the bottom to accept")).toBeInTheDocument();
    const box = screen.getByTestId("terms-box");
    for (const [top, enabled] of [[1000, false], [1579, false], [1580, true], [0, true]] as const) {
      box.scrollTop = top;
      await act(async () => {
        fireEvent.scroll(box);
      });
      expect(accept.hasAttribute("disabled")).toBe(!enabled);
    }
    await click("I Accept");
    expect(calls).toEqual(["SavePreference termsAcceptedAt <time>"]);
    expect(step()).toBe("safety");
    expect(screen.getByText("Deletions go to Trash, not the void")).toBeInTheDocument();
  });

  it("with Claude installed: ticked and fixed, Continue, and defaultClient stays claude though Codex is added", async () => {
    answers.installed = ["claude"];
    const onComplete = await start();
    await toAIStep();
    const claude = screen.getByTestId("ai-card-claude");
    expect(claude).toHaveAttribute("data-selected", "true");
    expect(claude).toBeDisabled();
    expect(buttons()).toEqual(expect.arrayContaining(["Continue"]));
    expect(buttons()).not.toContain("Skip for now");

    await act(async () => {
      fireEvent.click(screen.getByTestId("ai-card-codex"));
    });
    await click("Install & Continue");
    // The install starts on the next animation frame, once its terminal is open.
    await waitFor(() => expect(calls).toContain("RunAIToolInstall codex"));
    expect(screen.getByTestId("ai-card-codex")).toBeDisabled();
    await emit("setup:ai-output", "added 1 package\r\n");
    await emit("setup:ai-install-done", "codex", false, "npm: command not found");
    expect(calls).toContain("term \x1b[31mInstallation failed: npm: command not found\x1b[0m\r\n");
    await click("Continue");

    expect(step()).toBe("working-directory");
    expect(screen.getByTestId("workspace-path")).toHaveTextContent("/home/ada/quillet");
    await click("Continue");
    expect(calls).toContain("CreateDirectory /home/ada/quillet");
    expect(step()).toBe("done");
    expect(screen.getByTestId("ready-path")).toHaveTextContent("/home/ada/quillet");
    await click(/Launch quillet/);
    expect(calls.filter((c) => !c.startsWith("term") && !c.startsWith("RunAI"))).toEqual([
      "SavePreference termsAcceptedAt <time>",
      "CreateDirectory /home/ada/quillet",
      'CompleteOnboarding /home/ada/quillet ["claude","codex"] false',
      "SavePreference defaultClient claude",
    ]);
    expect(onComplete).toHaveBeenCalledWith({ workspacePath: "/home/ada/quillet", depsInstalling: false, selectedTools: ["claude", "codex"] });
  });

  it("with nothing chosen only Skip is offered; finishing records no tools and no default client", async () => {
    answers.dirExists = true;
    const onComplete = await start();
    await toAIStep();
    expect(buttons()).toContain("Skip for now");
    expect(buttons()).not.toContain("Install & Continue");
    await click("Skip for now");
    await click("Continue");
    expect(calls).not.toContain("CreateDirectory /home/ada/quillet");
    await click(/Launch quillet/);
    expect(calls).toContain("CompleteOnboarding /home/ada/quillet [] false");
    expect(calls.some((c) => c.startsWith("SavePreference defaultClient"))).toBe(false);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("while tools install in the background the choice is only recorded, until the queue ends", async () => {
    const onComplete = await start();
    await toDepsStep();
    await click("deps in background");
    await act(async () => {
      fireEvent.click(screen.getByTestId("ai-card-claude"));
    });
    expect(buttons()).not.toContain("Install & Continue");
    await emit("setup:queue-progress", { status: "error", completedCount: 2, totalCount: 2 });
    expect(buttons()).toContain("Install & Continue");
    await emit("setup:queue-progress", { status: "installing", completedCount: 0, totalCount: 1 });
    await click("Install & Continue");
    await waitFor(() => expect(calls).toContain("RunAIToolInstall claude"));
    await emit("setup:ai-install-done", "claude", true, "");
    await click("Continue");
    await click("Continue");
    await click(/Launch quillet/);
    expect(calls).toContain('CompleteOnboarding /home/ada/quillet ["claude"] false');
    expect(onComplete).toHaveBeenCalledWith(expect.objectContaining({ depsInstalling: false, selectedTools: ["claude"] }));
  });

  it("a workspace that cannot be created keeps the step with the message; a failed finish stays on the ready step", async () => {
    answers.createFails = "mkdir /home/ada/quillet: permission denied";
    answers.completeFails = true;
    const onComplete = await start();
    await toAIStep();
    await click("Skip for now");
    await click("Continue");
    expect(step()).toBe("working-directory");
    expect(screen.getByRole("alert")).toHaveTextContent("mkdir /home/ada/quillet: permission denied");
    answers.createFails = "";
    await click("Continue");
    await click(/Launch quillet/);
    expect(step()).toBe("done");
    expect(screen.getByRole("alert")).toHaveTextContent("cannot write setup file");
    expect(onComplete).not.toHaveBeenCalled();
  });
});
