// Helpers for driving the main workspace: a HOME whose setup is complete and
// readers for what the terminal widget shows.
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

/** A temporary HOME whose setup file says setup is complete. */
export function completedHome() {
  const home = mkdtempSync(path.join(tmpdir(), "quillet-e2e-home-"));
  const workspace = path.join(home, "quillet");
  mkdirSync(workspace, { recursive: true });
  mkdirSync(path.join(home, ".config", "quillet"), { recursive: true });
  writeFileSync(
    path.join(home, ".config", "quillet", "setup.json"),
    JSON.stringify({ completed: true, completedAt: "2026-01-01T00:00:00Z", workspacePath: workspace }, null, 2) + "\n",
  );
  return { home, workspace };
}

export function readPreferences(home) {
  try {
    return JSON.parse(readFileSync(path.join(home, ".config", "quillet", "setup.json"), "utf8")).preferences ?? {};
  } catch {
    return {};
  }
}

export const activeTerminal = (page) => page.locator('[data-testid="terminal-tab"][aria-hidden="false"]');

/** The visible rows of the active terminal, one string per row. */
export async function terminalRows(page) {
  return activeTerminal(page).evaluate((el) =>
    [...el.querySelectorAll(".xterm-rows > div")].map((row) => row.textContent.replace(/\u00a0/g, " ")),
  );
}

export async function waitForTerminalText(page, pattern, timeout = 15_000) {
  const deadline = Date.now() + timeout;
  let last = [];
  while (Date.now() < deadline) {
    last = await terminalRows(page).catch(() => []);
    const text = last.join("\n");
    const m = typeof pattern === "string" ? (text.includes(pattern) ? [pattern] : null) : pattern.exec(text);
    if (m) return m;
    await page.waitForTimeout(100);
  }
  throw new Error(`terminal never showed ${pattern}; it shows:\n${last.join("\n").trimEnd()}`);
}

/** Gives the active terminal the keyboard and types a command line once its shell has printed something. */
export async function typeCommand(page, line) {
  await waitForTerminalText(page, /\S/);
  await activeTerminal(page).locator(".xterm-helper-textarea").focus();
  await page.keyboard.type(line);
  await page.keyboard.press("Enter");
}

/** Rows as the widget lays them out. */
export async function widgetRowCount(page) {
  return activeTerminal(page).evaluate((el) => el.querySelectorAll(".xterm-rows > div").length);
}

export async function tabState(page) {
  return page.locator('[role="tab"]').evaluateAll((tabs) =>
    tabs.map((t) => ({ title: t.textContent.trim(), selected: t.getAttribute("aria-selected") === "true" })),
  );
}

/** The app's own keys on the platform the browser runs on (the page follows the same table). */
export const appKeys =
  process.platform === "darwin"
    ? { newTab: "Meta+KeyT", closeTab: "Meta+KeyW", previousTab: "Meta+Shift+BracketLeft", nextTab: "Meta+Shift+BracketRight", find: "Meta+KeyF" }
    : { newTab: "Control+Shift+KeyT", closeTab: "Control+Shift+KeyW", previousTab: "Control+PageUp", nextTab: "Control+PageDown", find: "Control+Shift+KeyF" };

/** Waits until the tab strip reads `expected` (title and selection of each tab, in order). */
export async function waitForTabState(page, expected, timeout = 10_000) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    last = await tabState(page);
    if (JSON.stringify(last) === JSON.stringify(expected)) return;
    await page.waitForTimeout(50);
  }
  throw new Error(`tabs never became ${JSON.stringify(expected)}; they are ${JSON.stringify(last)}`);
}
