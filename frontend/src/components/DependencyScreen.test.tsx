import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

// The backend is a script of answers and a log of calls; the terminal is a
// recorder of what was written to it.
const bridge = vi.hoisted(() => ({ current: null as any }));
const calls: string[] = [];
const written: string[] = [];
const answers = {
  check: [] as Record<string, unknown>[],
  checkFails: false,
  validate: (_pw: string): Promise<boolean> => Promise.resolve(true),
  needsPassword: true as boolean | "reject",
};

vi.mock("../backend/runtime", async () => {
  const { createFakeBridge } = await import("../test/fakeBridge");
  bridge.current = createFakeBridge();
  return { on: bridge.current.on };
});
vi.mock("../hooks/useSetupTerminal", () => ({
  useSetupTerminal: () => ({
    containerRef: () => {},
    write: (d: string) => written.push(d),
    clear: () => written.push("<clear>"),
    ensureOpen: () => {},
  }),
}));
vi.mock("../backend/app", () => ({
  GetInstallEstimates: async () => ({ git: 30, jq: 10 }),
  CheckDependencies: async () => {
    calls.push("CheckDependencies");
    for (const row of answers.check) {
      bridge.current.emit("setup:dep-status", { ...row, status: "checking" });
      bridge.current.emit("setup:dep-status", row);
    }
    if (answers.checkFails) throw new Error("check broke");
    return answers.check;
  },
  AreDepsReady: async () => ({ ready: false, xcodeInstalled: true, missing: ["git", "jq"] }),
  InstallNeedsPassword: async (ids: string[]) => {
    calls.push(`InstallNeedsPassword ${JSON.stringify(ids)}`);
    if (answers.needsPassword === "reject") throw new Error("unknown method: InstallNeedsPassword");
    return answers.needsPassword;
  },
  ValidateSudoPassword: (pw: string) => {
    calls.push("ValidateSudoPassword");
    return answers.validate(pw);
  },
  RunQueuedInstalls: async (ids: string[]) => void calls.push(`RunQueuedInstalls ${JSON.stringify(ids)}`),
  RunQueuedInstallsWithPassword: async (ids: string[], pw: string) =>
    void calls.push(`RunQueuedInstallsWithPassword ${JSON.stringify(ids)} ${pw === "" ? "<empty>" : "<password>"}`),
  WriteToSetup: async () => {},
}));

const { DependencyScreen } = await import("./DependencyScreen");
const { TooltipProvider } = await import("./ui/tooltip");

const row = (id: string, name: string, status: string, version?: string) => ({ id, name, description: `${name} description`, status, version });
const emit = (name: string, ...args: unknown[]) => act(async () => bridge.current.emit(name, ...args));
const progress = (over: Record<string, unknown>) => ({
  currentDepId: "git",
  currentDepName: "Git",
  completedCount: 0,
  totalCount: 2,
  currentElapsed: 0,
  currentEstimate: 30,
  totalElapsed: 0,
  totalEstimate: 40,
  status: "installing",
  failedDeps: null,
  ...over,
});
const buttons = () => screen.queryAllByRole("button").map((b) => b.textContent?.trim()).filter((t) => t !== "Copy log");
const stateOf = () => screen.getByTestId("dependency-screen").getAttribute("data-state");

async function open(props: Partial<Parameters<typeof DependencyScreen>[0]> = {}) {
  const onComplete = vi.fn();
  const onContinueInBackground = vi.fn();
  let unmount = () => {};
  await act(async () => {
    ({ unmount } = render(
      <TooltipProvider>
        <DependencyScreen onComplete={onComplete} onContinueInBackground={onContinueInBackground} {...props} />
      </TooltipProvider>,
    ));
  });
  return { onComplete, onContinueInBackground, unmount };
}

async function click(name: string | RegExp) {
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name }));
  });
}

beforeEach(() => {
  calls.length = 0;
  written.length = 0;
  answers.check = [
    row("homebrew", "Homebrew", "installed", "Homebrew 4.4.0"),
    row("xcode-tools", "Build tools", "installed", "installed"),
    row("git", "Git", "missing"),
    row("jq", "jq", "missing"),
  ];
  answers.checkFails = false;
  answers.needsPassword = true;
  answers.validate = () => Promise.resolve(true);
});

describe("DependencyScreen", () => {
  it("checks, shows the machine's rows and a summary, and offers to install the missing ones", async () => {
    await open();
    expect(stateOf()).toBe("ready");
    expect(screen.getByTestId("dep-row-xcode-tools")).toHaveTextContent("Build tools");
    expect(screen.getByTestId("dep-row-git")).toHaveAttribute("data-status", "missing");
    const text = written.join("");
    expect(text).toContain("Checking system dependencies...");
    expect(text).toMatch(/✓.*Homebrew.*\(Homebrew 4\.4\.0\)/);
    expect(text).toMatch(/✗.*Git.*— not found/);
    expect(text).toContain('2 missing — click "Install Missing Tools" to set up.');
    expect(buttons()).toEqual(["Install Missing Tools (2)"]);
  });

  it("with nothing missing offers to continue, which finishes", async () => {
    answers.check = [row("git", "Git", "installed", "git version 2.39.5")];
    const { onComplete } = await open();
    expect(written.join("")).toContain("All dependencies found!");
    await click("Continue to quillet");
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("a failed check says so and offers no install", async () => {
    answers.check = [];
    answers.checkFails = true;
    await open();
    expect(screen.getByRole("alert")).toHaveTextContent("Could not check the tools: check broke");
    expect(buttons()).toEqual([]);
  });

  it("runs a queue through password, progress, a failure and Retry Failed of only the failed rows", async () => {
    const { onComplete, onContinueInBackground } = await open();
    await click("Install Missing Tools (2)");
    expect(stateOf()).toBe("password");
    const dialog = screen.getByTestId("sudo-dialog");
    const field = within(dialog).getByPlaceholderText("Password");
    expect(field).toHaveAttribute("autocomplete", "off");
    expect(within(dialog).getByRole("button", { name: "Unlock" })).toBeDisabled();
    fireEvent.change(field, { target: { value: "s3cret" } });
    await act(async () => {
      fireEvent.submit(field.closest("form")!);
    });
    expect(calls).toContain('RunQueuedInstallsWithPassword ["git","jq"] <password>');
    expect(stateOf()).toBe("installing");
    expect(screen.queryByTestId("sudo-dialog")).toBeNull();
    expect(buttons()).toEqual(["Continue"]);

    await emit("setup:dep-status", { id: "git", name: "Git", description: "", status: "installing" });
    await emit("setup:queue-progress", progress({ currentElapsed: 15, totalElapsed: 15 }));
    expect(screen.getByTestId("overall-progress")).toHaveTextContent("Installing 1 of 2");
    expect(screen.getByTestId("overall-time")).toHaveTextContent("~25s");
    expect(screen.getByTestId("dep-row-git")).toHaveTextContent("15s / ~30s");
    expect(screen.getByTestId("dep-row-git")).toHaveTextContent("Git"); // the empty description did not blank the row
    expect(screen.getByTestId("row-bar").style.width).toBe("50%");

    await emit("setup:install-start", "git", "Installing Git...");
    await emit("setup:install-start", "git", 42);
    expect(written.join("")).toContain("Installing Git...\x1b[0m\r\n");
    expect(written.join("")).not.toContain("42");
    await emit("setup:output", "\x1b[31mbrew: no such formula\x1b[0m\r\n");
    await emit("setup:install-done", "git", false, "exit status 1");
    await emit("setup:dep-status", { id: "git", name: "Git", description: "", status: "failed" });
    await emit("setup:dep-status", { id: "jq", name: "jq", description: "", status: "installed" });
    await emit("setup:install-done", "jq", true, "");
    await emit("setup:queue-progress", progress({ currentDepId: "", currentDepName: "", completedCount: 2, status: "error", failedDeps: ["git"] }));
    expect(written.join("")).toContain("Failed: exit status 1");
    expect(written.join("")).toContain("Done!");
    expect(stateOf()).toBe("error");
    expect(screen.getByTestId("overall-progress")).toHaveTextContent("1 of 2 installed");
    expect(buttons()).toEqual(["Retry", "Continue Anyway", "Retry Failed"]);

    calls.length = 0;
    await click("Retry Failed");
    expect(calls).toEqual(['InstallNeedsPassword ["git"]']);
    expect(stateOf()).toBe("password");
    await click("Cancel");
    expect(stateOf()).toBe("ready");
    expect(buttons()).toEqual(["Install Missing Tools (1)"]);
    expect(onComplete).not.toHaveBeenCalled();
    expect(onContinueInBackground).not.toHaveBeenCalled();
  });

  it("per-row Retry re-queues that row alone; without a password need it starts at once", async () => {
    answers.needsPassword = false;
    await open();
    await click("Install Missing Tools (2)");
    expect(calls).toContain('RunQueuedInstalls ["git","jq"]');
    await emit("setup:dep-status", { id: "git", status: "failed" });
    await emit("setup:dep-status", { id: "jq", status: "failed" });
    await emit("setup:queue-progress", progress({ completedCount: 2, status: "error", failedDeps: ["git", "jq"] }));
    calls.length = 0;
    await act(async () => {
      fireEvent.click(within(screen.getByTestId("dep-row-jq")).getByRole("button", { name: "Retry" }));
    });
    expect(calls).toEqual(['InstallNeedsPassword ["jq"]', 'RunQueuedInstalls ["jq"]']);
  });

  it("an older backend without the password question falls back to the fixed list", async () => {
    answers.needsPassword = "reject";
    answers.check = [row("xcode-tools", "Xcode Command Line Tools", "missing"), row("git", "Git", "installed")];
    await open();
    await click("Install Missing Tools (1)");
    expect(calls).toContain('RunQueuedInstalls ["xcode-tools"]');
  });

  it.each([
    ["a wrong password", () => Promise.resolve(false), "Incorrect password. Please try again."],
    ["a rejected check", () => Promise.reject(new Error("sudo: timed out")), "Could not verify password."],
  ])("%s keeps the dialog open with its message and installs nothing", async (_name, validate, message) => {
    answers.validate = validate;
    await open();
    await click("Install Missing Tools (2)");
    fireEvent.change(screen.getByPlaceholderText("Password"), { target: { value: "nope" } });
    await click("Unlock");
    expect(screen.getByTestId("sudo-dialog")).toHaveTextContent(message);
    expect(stateOf()).toBe("password");
    expect(calls.filter((c) => c.startsWith("RunQueued"))).toEqual([]);
  });

  it("shows Verifying while the password is checked; Escape cancels afterwards", async () => {
    let settle: (ok: boolean) => void = () => {};
    answers.validate = () => new Promise((r) => (settle = r));
    await open();
    await click("Install Missing Tools (2)");
    fireEvent.change(screen.getByPlaceholderText("Password"), { target: { value: "pw" } });
    await click("Unlock");
    expect(screen.getByRole("button", { name: /Verifying/ })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Cancel" })).toBeDisabled();
    await act(async () => settle(false));
    await act(async () => {
      fireEvent.keyDown(screen.getByPlaceholderText("Password"), { key: "Escape" });
    });
    expect(screen.queryByTestId("sudo-dialog")).toBeNull();
    expect(stateOf()).toBe("ready");
  });

  it("follows a queue that was already running and offers no second install", async () => {
    await open({ runningQueue: progress({ currentDepId: "jq", currentDepName: "jq", completedCount: 1 }) as any, onContinueInBackground: undefined, onBack: () => {} });
    expect(calls).not.toContain("CheckDependencies");
    expect(stateOf()).toBe("installing");
    expect(screen.getByTestId("dep-row-jq")).toHaveAttribute("data-status", "installing");
    expect(screen.getByTestId("dep-row-homebrew")).toHaveAttribute("data-status", "installed");
    expect(buttons()).toEqual(["Back to terminals"]);
    await emit("setup:queue-progress", progress({ completedCount: 2, status: "done", currentDepId: "" }));
    expect(buttons()).toEqual(["Back to terminals", "Get Started"]);
  });

  it("a queue started elsewhere while the screen is ready is followed too", async () => {
    await open();
    await emit("setup:queue-progress", progress({}));
    expect(stateOf()).toBe("installing");
    expect(buttons()).toEqual(["Continue"]);
  });

  it("Done finishes with Get Started", async () => {
    const { onComplete } = await open();
    await emit("setup:queue-progress", progress({}));
    await emit("setup:queue-progress", progress({ completedCount: 2, status: "done", totalElapsed: 75, currentDepId: "" }));
    expect(screen.getByTestId("overall-progress")).toHaveTextContent("All tools installed");
    expect(screen.getByTestId("overall-time")).toHaveTextContent("1m 15s");
    await click("Get Started");
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("unmounting cancels every subscription", async () => {
    const { unmount } = await open();
    const events = ["setup:output", "setup:dep-status", "setup:queue-progress", "setup:install-done"];
    expect(events.map((e) => bridge.current.listeners(e))).toEqual([1, 1, 1, 1]);
    unmount();
    expect(events.map((e) => bridge.current.listeners(e))).toEqual([0, 0, 0, 0]);
  });
});
