// Installs PDF Tools from the Skills view through its real set-up script in a terminal tab, sees
// the card turn "Installed", then deletes it. The PDF program is the real one the skill tree
// carries; the developer tools the Skills view waits for are stand-ins on the command path, so the
// machine counts as set up.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { runScenario, screenshot } from "./lib/harness.mjs";
import { completedHome, waitForTerminalText } from "./lib/workspace.mjs";

const { home } = completedHome();
const fakes = mkdtempSync(path.join(tmpdir(), "quillet-e2e-tools-"));

function tool(name, body) {
  writeFileSync(path.join(fakes, name), `#!/bin/sh\n${body}\n`);
  chmodSync(path.join(fakes, name), 0o755);
}
for (const name of ["brew", "go", "uv", "rg", "claude"]) tool(name, `echo "${name} 1.0"`);
// The build-tools row on Linux: a compiler, make, curl, file and git.
for (const name of ["cc", "make", "curl", "file", "git"]) tool(name, `echo "${name} 1.0"`);
tool("python3", 'echo "Python 3.13.1"');
tool("xcode-select", "echo /usr");
for (const fonts of [path.join(home, "Library", "Fonts"), path.join(home, ".local", "share", "fonts")]) {
  mkdirSync(fonts, { recursive: true });
  writeFileSync(path.join(fonts, "JetBrainsMonoNerdFont-Regular.ttf"), "");
}

const installed = path.join(home, ".config", "quillet", "bin", "pdfkit");
const commandFile = path.join(home, ".claude", "commands", "pdf.md");

async function openSkills(page) {
  await page.locator('[data-nav-item="skills"]').click();
  await page.getByRole("heading", { name: "Skills" }).waitFor();
}

try {
  await runScenario(
    "skills view",
    async ({ page, server, pageErrors }) => {
      await page.goto(server.url);
      await page.locator('[role="tab"]').first().waitFor({ timeout: 20_000 });
      await openSkills(page);
      const card = page.getByTestId("skill-card-pdf-tools");
      const install = card.getByRole("button", { name: "Install" });
      await install.waitFor({ timeout: 20_000 });
      await page.waitForTimeout(900); // the cards finish fading in
      await screenshot(page, "skills-catalogue");
      assert.equal(await page.getByTestId("skill-card-google-maps").getByRole("button", { name: "Coming Soon" }).isDisabled(), true);

      await install.click();
      // The set-up runs in a new tab, in full view.
      await waitForTerminalText(page, "PDF Tools is ready!", 60_000);
      await waitForTerminalText(page, "pdfkit installed (pdfkit 0.1.0)");
      await screenshot(page, "skills-setup-tab");
      assert.ok(existsSync(installed), "pdfkit was not installed");
      assert.ok(readFileSync(commandFile, "utf8").startsWith("## User Request\n"));
      for (const root of [".claude/skills", ".agents/skills", ".codex/skills"]) {
        for (const name of ["pdf", "pdf-tools"]) {
          assert.ok(existsSync(path.join(home, root, name, "SKILL.md")), `${root}/${name} missing`);
        }
      }

      await openSkills(page);
      const trigger = card.getByRole("button", { name: /Installed/ });
      await trigger.waitFor({ timeout: 20_000 });
      await card.scrollIntoViewIfNeeded();
      await page.waitForTimeout(900);
      await screenshot(page, "skills-installed");

      await trigger.click();
      await page.getByRole("menuitem", { name: "Delete" }).click();
      await card.getByRole("button", { name: "Install" }).waitFor({ timeout: 60_000 });
      assert.equal(existsSync(installed), false, "pdfkit is still installed");
      assert.equal(existsSync(commandFile), false, "the command file is still there");
      assert.equal(existsSync(path.join(home, ".codex", "skills", "pdf-tools")), false);
      assert.deepEqual(pageErrors, []);
    },
    { home, env: { PATH: `${fakes}:${process.env.PATH}` } },
  );
} finally {
  rmSync(home, { recursive: true, force: true });
  rmSync(fakes, { recursive: true, force: true });
}
