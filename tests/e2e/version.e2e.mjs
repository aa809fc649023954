// The page loads from quillet-web and shows the version the backend reports.
import assert from "node:assert/strict";
import { runScenario, screenshot } from "./lib/harness.mjs";

await runScenario("page shows the backend version", async ({ page, server }) => {
  await page.goto(server.url);
  assert.equal(await page.title(), "quillet");
  await page.getByText("0.3.10").first().waitFor({ timeout: 15_000 });
  await screenshot(page, "version");
});
