// The page loads from quillet-web and shows the version the backend reports (in the workspace's
// sidebar, once setup is complete).
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { runScenario, screenshot } from "./lib/harness.mjs";
import { completedHome } from "./lib/workspace.mjs";

const { home } = completedHome();
try {
  await runScenario(
    "page shows the backend version",
    async ({ page, server }) => {
      await page.goto(server.url);
      assert.equal(await page.title(), "quillet");
      await page.getByText("v0.3.10").first().waitFor({ timeout: 15_000 });
      await screenshot(page, "version");
    },
    { home },
  );
} finally {
  rmSync(home, { recursive: true, force: true });
}
