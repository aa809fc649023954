// The main workspace against the real backend: a completed setup opens one
// terminal tab, the shell answers, the guardrails catch rm, tab shortcuts,
// zoom reaching the backend's PTY size, and the theme switch.
import assert from "node:assert/strict";
import { existsSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { runScenario, screenshot } from "./lib/harness.mjs";
import { activeTerminal, appKeys, completedHome, tabState, terminalRows, typeCommand, waitForTabState, waitForTerminalText, widgetRowCount } from "./lib/workspace.mjs";

const { home, workspace } = completedHome();
const mod = process.platform === "darwin" ? "Meta" : "Control";

async function ptySize(page, marker) {
  // Ask the shell for the size its PTY has; the marker keeps earlier answers apart.
  await typeCommand(page, `echo ${marker} $(stty size) ${marker}`);
  const m = await waitForTerminalText(page, new RegExp(`^${marker} (\\d+) (\\d+) ${marker}`, "m"));
  return { rows: Number(m[1]), cols: Number(m[2]) };
}

function trashHolds(name) {
  const places = [path.join(home, ".Trash"), path.join(home, ".local", "share", "Trash", "files")];
  return places.some((dir) => existsSync(dir) && readdirSync(dir).some((f) => f === name || f.startsWith(`${name}_`)));
}

try {
  await runScenario(
    "workspace terminal",
    async ({ page, server, pageErrors }) => {
      await page.goto(server.url);

      // One plain tab opens by itself.
      await page.locator('[role="tab"]').first().waitFor({ timeout: 20_000 });
      assert.deepEqual(await tabState(page), [{ title: "Terminal 1", selected: true }]);

      await typeCommand(page, "echo hello");
      await waitForTerminalText(page, /^hello\s*$/m);

      // rm in the workspace goes through the guardrail wrapper into the Trash.
      writeFileSync(path.join(workspace, "notes-e2e.txt"), "keep me\n");
      await typeCommand(page, `cd ${JSON.stringify(workspace)} && rm notes-e2e.txt`);
      await waitForTerminalText(page, "moved to Trash");
      assert.equal(existsSync(path.join(workspace, "notes-e2e.txt")), false, "file still in the workspace");
      assert.ok(trashHolds("notes-e2e.txt"), "file not found in the Trash");
      await screenshot(page, "workspace-dark");

      // Zoom: a larger font means fewer rows, and the PTY hears about it.
      const before = await ptySize(page, "SIZEA");
      assert.equal(before.rows, await widgetRowCount(page));
      for (let i = 0; i < 4; i++) await page.keyboard.press(`${mod}+Equal`);
      await page.waitForTimeout(300);
      const after = await ptySize(page, "SIZEB");
      assert.ok(after.rows < before.rows && after.cols < before.cols, `zoom-in did not shrink the PTY: ${JSON.stringify({ before, after })}`);
      assert.equal(after.rows, await widgetRowCount(page));
      await page.keyboard.press(`${mod}+Digit0`);
      await page.waitForTimeout(300);
      assert.deepEqual(await ptySize(page, "SIZEC"), before);

      // Cmd/Ctrl + wheel over the terminal zooms too: upward is larger.
      const box = await activeTerminal(page).boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.keyboard.down(mod);
      for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -100);
      await page.keyboard.up(mod);
      await page.waitForTimeout(300);
      assert.ok((await widgetRowCount(page)) < before.rows, "wheel zoom did not enlarge the font");
      await page.keyboard.press(`${mod}+Digit0`);
      await page.waitForTimeout(300);
      assert.equal(await widgetRowCount(page), before.rows);

      // Theme switch repaints the open terminal.
      const rowsColor = () => page.locator('[data-testid="terminal-tab"][aria-hidden="false"] .xterm-rows').evaluate((el) => getComputedStyle(el).color);
      assert.equal(await rowsColor(), "rgb(226, 232, 240)");
      await page.getByTestId("theme-toggle").click();
      await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
      await page.waitForTimeout(200);
      assert.equal(await rowsColor(), "rgb(10, 10, 11)");
      await screenshot(page, "workspace-light");
      await page.getByTestId("theme-toggle").click();

      // Tab shortcuts.
      await page.keyboard.press(appKeys.newTab);
      await page.waitForTimeout(300);
      assert.deepEqual(await tabState(page), [
        { title: "Terminal 1", selected: false },
        { title: "Terminal 2", selected: true },
      ]);
      await typeCommand(page, "echo second-tab");
      await waitForTerminalText(page, /^second-tab\s*$/m);
      // Output that arrives while a tab is hidden is not lost.
      await typeCommand(page, "sleep 1; echo while-hidden");
      await page.keyboard.press(appKeys.previousTab);
      assert.deepEqual((await tabState(page)).map((t) => t.selected), [true, false]);
      // The first tab kept its own output.
      assert.ok((await terminalRows(page)).some((r) => /^hello\s*$/.test(r)));
      await page.waitForTimeout(1500);
      await page.keyboard.press(appKeys.nextTab);
      await waitForTerminalText(page, /^while-hidden\s*$/m);
      await page.keyboard.press(appKeys.nextTab);
      assert.deepEqual((await tabState(page)).map((t) => t.selected), [true, false]);
      await page.keyboard.press(appKeys.previousTab);
      assert.deepEqual((await tabState(page)).map((t) => t.selected), [false, true]);
      await page.keyboard.press(appKeys.nextTab);
      assert.deepEqual((await tabState(page)).map((t) => t.selected), [true, false]);
      // Nothing runs in the first tab's shell: it closes without a question.
      await page.keyboard.press(appKeys.closeTab);
      await waitForTabState(page, [{ title: "Terminal 2", selected: true }]);
      // Closing the only tab opens a fresh one with the next number.
      await page.keyboard.press(appKeys.closeTab);
      await waitForTabState(page, [{ title: "Terminal 3", selected: true }]);
      await typeCommand(page, "echo third-tab");
      await waitForTerminalText(page, /^third-tab\s*$/m);

      // A shell that ends leaves its tab with the exit line.
      await typeCommand(page, "exit");
      await waitForTerminalText(page, "[process exited]");

      assert.deepEqual(pageErrors, []);
    },
    { home, env: { SHELL: "/usr/bin/zsh" } },
  );
} finally {
  rmSync(home, { recursive: true, force: true });
}
