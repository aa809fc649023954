// The first-run wizard against the simulated machine, as a new user meets it:
// welcome, terms read to the end, protections, the tools installed with the
// password typed once, an AI client, the workspace, and the hand-over to a
// working terminal tab. Run twice: dark, moving on while the tools install in
// the background; light, waiting for them and installing a client on the AI step.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { runScenario, screenshot } from "./lib/harness.mjs";
import { startWatchingConsole, stepIs, throughTerms, throughTour, waitForState } from "./lib/onboarding.mjs";
import { typeCommand, waitForTerminalText } from "./lib/workspace.mjs";

const PASSWORD = "mock-pw-7c1e";
const env = { QUILLET_MOCK: "true", SHELL: "/bin/bash" };

async function welcomeToTools(page, theme) {
  const shot = (name) => screenshot(page, `wizard-${name}-${theme}`);
  await page.getByRole("button", { name: "Get Started" }).waitFor({ timeout: 20_000 });
  if (theme === "light") await page.evaluate(() => document.documentElement.setAttribute("data-theme", "light"));
  await page.waitForTimeout(600);
  await shot("1-welcome");
  await page.getByRole("button", { name: "Get Started" }).click();

  await stepIs(page, "terms");
  await page.waitForTimeout(400);
  await shot("2-terms");
  await throughTerms(page);

  await stepIs(page, "safety");
  await page.waitForTimeout(900);
  await shot("3-safety");
  assert.ok(await page.getByText("Deletions go to Trash, not the void").isVisible());
  await page.getByRole("button", { name: "Continue" }).click();

  await stepIs(page, "dependencies");
  await waitForState(page, "ready", 30_000);
  await page.waitForTimeout(400);
  await shot("4-tools");
  const install = page.getByRole("button", { name: /^Install Missing Tools \(\d+\)$/ });
  assert.equal(await install.textContent(), "Install Missing Tools (10)");
  await install.click();

  // The simulated machine is an ordinary user's: the password is asked once.
  const dialog = page.getByTestId("sudo-dialog");
  await dialog.waitFor();
  assert.equal(await dialog.getByPlaceholder("Password").getAttribute("autocomplete"), "off");
  await page.keyboard.type(PASSWORD);
  await page.waitForTimeout(300);
  await shot("4-password");
  await page.keyboard.press("Enter");
  await dialog.getByText("Verifying").waitFor();
  await waitForState(page, "installing", 10_000);
  await page.getByTestId("overall-progress").waitFor();
  await page.waitForTimeout(3500);
  await shot("4-installing");
  assert.match(await page.getByTestId("overall-progress").textContent(), /Installing \d+ of 10/);
}

async function workspaceToLaunch(page, theme, home) {
  const shot = (name) => screenshot(page, `wizard-${name}-${theme}`);
  await stepIs(page, "working-directory");
  await page.getByTestId("workspace-path").getByText(path.join(home, "quillet")).waitFor();
  await page.waitForTimeout(300);
  await shot("6-workspace");
  await page.getByRole("button", { name: "Continue" }).click();

  await stepIs(page, "done");
  assert.ok(existsSync(path.join(home, "quillet")), "the workspace folder was not created");
  await page.waitForTimeout(500);
  await shot("7-ready");
  await page.getByRole("button", { name: "Launch quillet" }).click();
}

const homes = [];
const newHome = () => {
  const home = mkdtempSync(path.join(tmpdir(), "quillet-e2e-home-"));
  homes.push(home);
  return home;
};

try {
  const darkHome = newHome();
  await runScenario(
    "onboarding mock dark",
    async ({ page, server, pageErrors }) => {
      const consoleText = startWatchingConsole(page);
      await page.goto(server.url);
      await welcomeToTools(page, "dark");

      // Move on while the tools install; the AI step only records the choice.
      await page.getByRole("button", { name: "Continue" }).click();
      await stepIs(page, "ai-tools");
      await page.getByTestId("ai-card-claude").click();
      assert.equal(await page.getByTestId("ai-card-claude").getAttribute("data-selected"), "true");
      await page.getByRole("button", { name: "Install & Continue" }).waitFor({ state: "detached" }).catch(() => {});
      assert.equal(await page.getByRole("button", { name: "Install & Continue" }).count(), 0);
      await page.waitForTimeout(500);
      await screenshot(page, "wizard-5-ai-waiting-dark");
      await page.locator("main").getByRole("button", { name: "Continue" }).last().click();

      await workspaceToLaunch(page, "dark", darkHome);

      // The workspace opens with the tour over it and the queue in the banner.
      await throughTour(page);
      await page.getByTestId("install-banner").waitFor();
      await screenshot(page, "workspace-install-banner-dark");
      await page.getByTestId("banner-text").getByText("All tools installed").waitFor({ timeout: 90_000 });
      // Then the chosen client installs in the background, and the banner goes.
      await page.getByTestId("install-banner").waitFor({ state: "detached", timeout: 30_000 });
      assert.equal(await page.getByText("Install Missing Dependencies").count(), 0);

      await typeCommand(page, "echo first-tab-$((6*7))");
      await waitForTerminalText(page, /^first-tab-42\s*$/m);
      assert.ok(!consoleText().includes(PASSWORD), "the password reached the page console");
      assert.deepEqual(pageErrors, []);
    },
    { home: darkHome, env },
  );

  const lightHome = newHome();
  await runScenario(
    "onboarding mock light",
    async ({ page, server, pageErrors }) => {
      const consoleText = startWatchingConsole(page);
      await page.goto(server.url);
      await welcomeToTools(page, "light");
      await waitForState(page, "done", 90_000);
      await screenshot(page, "wizard-4-tools-done-light");
      await page.getByRole("button", { name: "Get Started" }).click();

      await stepIs(page, "ai-tools");
      await page.getByTestId("ai-card-codex").click();
      await page.getByRole("button", { name: "Install & Continue" }).click();
      await page.getByTestId("ai-terminal").locator(".xterm-rows").getByText("installed 1 package globally").waitFor({ timeout: 20_000 });
      await page.getByRole("button", { name: "Continue" }).waitFor();
      await page.waitForTimeout(400);
      await screenshot(page, "wizard-5-ai-installed-light");
      await page.getByRole("button", { name: "Continue" }).click();

      await workspaceToLaunch(page, "light", lightHome);
      await throughTour(page);
      await typeCommand(page, "echo light-tab");
      await waitForTerminalText(page, /^light-tab\s*$/m);
      await screenshot(page, "workspace-after-wizard-light");
      assert.ok(!consoleText().includes(PASSWORD), "the password reached the page console");
      assert.deepEqual(pageErrors, []);
    },
    { home: lightHome, env },
  );
} finally {
  for (const home of homes) rmSync(home, { recursive: true, force: true });
}
