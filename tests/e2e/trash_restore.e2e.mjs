// Put back and find: a folder removed in a terminal tab goes to the Trash, the "Recently
// Removed" list shows where it came from and puts it back whole; Ctrl+Shift+F finds earlier output in
// the tab and Escape hands the keyboard back to the terminal.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { runScenario, screenshot } from "./lib/harness.mjs";
import { activeTerminal, appKeys, completedHome, typeCommand, waitForTerminalText } from "./lib/workspace.mjs";

const { home, workspace } = completedHome();

const project = path.join(workspace, "project-e2e");
const files = {
  "notes.txt": Buffer.from("remember the milk\n"),
  "sub/data.bin": randomBytes(4096),
  "sub/deeper/empty.txt": Buffer.alloc(0),
};
for (const [rel, bytes] of Object.entries(files)) {
  mkdirSync(path.dirname(path.join(project, rel)), { recursive: true });
  writeFileSync(path.join(project, rel), bytes);
}

try {
  await runScenario(
    "trash restore and find",
    async ({ page, server, pageErrors }) => {
      await page.goto(server.url);
      await page.locator('[role="tab"]').first().waitFor({ timeout: 20_000 });

      await typeCommand(page, `cd ${JSON.stringify(workspace)} && rm -rf project-e2e && echo REMOVED-OK`);
      await waitForTerminalText(page, /^REMOVED-OK\s*$/m);
      assert.equal(existsSync(project), false, "the folder is still in the workspace");

      // The sidebar leads to the list; the folder is there with its origin.
      await page.locator('[data-nav-item="recently-removed"]').click();
      const row = page.locator('[data-testid="removed-item"]', { hasText: "project-e2e" });
      await row.waitFor({ timeout: 10_000 });
      assert.match(await row.textContent(), /from ~\/quillet/);
      await screenshot(page, "recently-removed");

      await row.getByRole("button", { name: "Put back project-e2e" }).click();
      await page.getByRole("status").filter({ hasText: "project-e2e is back in ~/quillet" }).waitFor({ timeout: 10_000 });
      for (const [rel, bytes] of Object.entries(files)) {
        assert.ok(readFileSync(path.join(project, rel)).equals(bytes), `${rel} did not come back byte for byte`);
      }
      assert.equal(await page.locator('[data-testid="removed-item"]', { hasText: "project-e2e" }).count(), 0);

      // Find in the terminal.
      await page.locator('[data-nav-item="terminal"], button:has-text("Terminal")').first().click();
      await typeCommand(page, "echo needle-$((40+2))");
      await waitForTerminalText(page, /^needle-42\s*$/m);
      await page.keyboard.press(appKeys.find);
      const input = page.getByRole("textbox", { name: "Find text" });
      await input.waitFor();
      await input.fill("needle-42");
      await page.getByTestId("terminal-find-count").filter({ hasText: /\d+ of \d+/ }).waitFor({ timeout: 5000 });
      await screenshot(page, "terminal-find");
      await page.keyboard.press("Escape");
      await page.getByTestId("terminal-find").waitFor({ state: "detached" });
      const focusInTerminal = await activeTerminal(page).evaluate((el) => el.contains(document.activeElement));
      assert.ok(focusInTerminal, "Escape did not give the keyboard back to the terminal");
      await page.keyboard.type("echo after-find");
      await page.keyboard.press("Enter");
      await waitForTerminalText(page, /^after-find\s*$/m);

      assert.deepEqual(pageErrors, []);
    },
    { home, env: { SHELL: "/usr/bin/zsh" } },
  );
} finally {
  rmSync(home, { recursive: true, force: true });
}
