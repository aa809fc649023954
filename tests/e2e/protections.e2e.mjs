// The Protections view writes both preferences when it opens and on every flip.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { runScenario, screenshot } from "./lib/harness.mjs";
import { completedHome, readPreferences } from "./lib/workspace.mjs";

const { home } = completedHome();

async function waitForPrefs(page, expected) {
  const deadline = Date.now() + 10_000;
  let prefs;
  while (Date.now() < deadline) {
    prefs = readPreferences(home);
    if (Object.entries(expected).every(([k, v]) => prefs[k] === v)) return prefs;
    await page.waitForTimeout(100);
  }
  throw new Error(`preferences never became ${JSON.stringify(expected)}: ${JSON.stringify(prefs)}`);
}

try {
  await runScenario(
    "protections view",
    async ({ page, server, pageErrors }) => {
      await page.goto(server.url);
      await page.locator('[role="tab"]').first().waitFor({ timeout: 20_000 });
      await page.locator('[data-nav-item="protections"]').click();
      await page.getByRole("heading", { name: "Protections" }).waitFor();

      // Opening the view writes the current values back even when nothing changes.
      await waitForPrefs(page, { skipPermissions: "false", workspaceOnly: "true" });
      await page.getByText("Always On").waitFor();
      await page.waitForTimeout(800); // let the rows finish fading in
      await screenshot(page, "protections");

      await page.getByRole("switch", { name: "Skip permissions" }).click();
      await waitForPrefs(page, { skipPermissions: "true", workspaceOnly: "true" });
      await page.getByText("Must exit and resume current chats for settings to apply.").waitFor();

      await page.getByRole("switch", { name: "Workspace boundary" }).click();
      await waitForPrefs(page, { skipPermissions: "true", workspaceOnly: "false" });

      // Re-opening reads the stored values.
      await page.locator('[data-nav-item="protections"]').click(); // toggles back to the terminal
      await page.locator('[data-nav-item="protections"]').click();
      assert.equal(await page.getByRole("switch", { name: "Skip permissions" }).getAttribute("aria-checked"), "true");
      assert.equal(await page.getByRole("switch", { name: "Workspace boundary" }).getAttribute("aria-checked"), "false");
      assert.deepEqual(pageErrors, []);
    },
    { home },
  );
} finally {
  rmSync(home, { recursive: true, force: true });
}
