// The first run against the real backend on a machine without the developer
// tools: the install runs the real queue through stand-in installers placed
// in the new HOME, one formula's download breaks, "Retry Failed" mends it, and
// the workspace opens with a working first tab.
//
// An ordinary user: quillet-web runs as "nobody" in its own mount namespace,
// where a stand-in /usr/bin/sudo checks the password; the dialog refuses a
// wrong one and takes the right one, which never reaches the page console,
// the page, the install view, the server's output or any file.
// The administrator: quillet-web runs as root and is never asked for a password.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { runScenario, screenshot } from "./lib/harness.mjs";
import { filesContaining, makeFakeMachine } from "./lib/fakeMachine.mjs";
import { startWatchingConsole, stepIs, throughTerms, throughTour, waitForState } from "./lib/onboarding.mjs";
import { typeCommand, waitForTerminalText } from "./lib/workspace.mjs";

const PASSWORD = "real-pw-3f9a";
const WRONG_PASSWORD = "wrong-pw-81d0";
const binary = path.resolve(process.env.QUILLET_WEB ?? "");

const row = (page, id) => page.getByTestId(`dep-row-${id}`);
const rowStatus = (page, id) => row(page, id).getAttribute("data-status");
const setupTerminalText = (page) => page.getByTestId("setup-terminal").locator(".xterm-rows").innerText();

// The environment quillet-web starts with: only what a desktop session would pass.
function cleanEnv(machine, user) {
  return [
    `HOME=${machine.home}`,
    `PATH=${machine.sysBin}`,
    "SHELL=/bin/bash",
    `USER=${user}`,
    `LOGNAME=${user}`,
    "LANG=C.UTF-8",
  ];
}

async function welcomeToTools(page) {
  await page.getByRole("button", { name: "Get Started" }).waitFor({ timeout: 20_000 });
  await page.getByRole("button", { name: "Get Started" }).click();
  await stepIs(page, "terms");
  await throughTerms(page);
  await stepIs(page, "safety");
  await page.getByRole("button", { name: "Continue" }).click();
  await stepIs(page, "dependencies");
  await waitForState(page, "ready", 30_000);
}

// From the finished tools step to the first terminal tab running a command.
async function toFirstTab(page, home) {
  await page.getByRole("button", { name: "Get Started" }).click();
  await stepIs(page, "ai-tools");
  await page.getByRole("button", { name: "Skip for now" }).click();
  await stepIs(page, "working-directory");
  await page.getByTestId("workspace-path").getByText(path.join(home, "quillet")).waitFor();
  await page.getByRole("button", { name: "Continue" }).click();
  await stepIs(page, "done");
  await page.getByRole("button", { name: "Launch quillet" }).click();
  await throughTour(page);
  await typeCommand(page, "echo first-tab-$((6*7)) $(id -un)");
  return waitForTerminalText(page, /^first-tab-42 (\S+)\s*$/m);
}

async function typePassword(page, password) {
  const dialog = page.getByTestId("sudo-dialog");
  await dialog.waitFor();
  const field = dialog.getByPlaceholder("Password");
  assert.equal(await field.getAttribute("autocomplete"), "off");
  await field.fill("");
  await field.focus();
  await page.keyboard.type(password);
  await page.keyboard.press("Enter");
}

const isRoot = process.getuid?.() === 0;

// ---- An ordinary user: the password dialog, a failure, "Retry Failed", the first tab.
if (!isRoot) {
  console.log("ok - onboarding real as user # SKIP needs root to run as another user with a stand-in sudo");
} else {
  const nobody = {
    uid: Number(execFileSync("id", ["-u", "nobody"], { encoding: "utf8" }).trim()),
    gid: Number(execFileSync("id", ["-g", "nobody"], { encoding: "utf8" }).trim()),
  };
  const machine = makeFakeMachine({ password: PASSWORD, owner: nobody });
  const work = path.join(machine.root, "overlay-work");
  const upper = machine.sudoDir;
  // Inside a private mount namespace: /usr/bin gains the stand-in sudo, then the
  // server drops to nobody. Each step execs, so the server keeps this process id.
  const launch = [
    "set -e",
    "mount --make-rprivate /",
    `mkdir -p '${work}'`,
    `mount -t overlay overlay -o 'lowerdir=/usr/bin,upperdir=${upper},workdir=${work}' /usr/bin`,
    `exec /usr/bin/setpriv --reuid=${nobody.uid} --regid=${nobody.gid} --clear-groups '${binary}'`,
  ].join("\n");
  try {
    await runScenario(
      "onboarding real as user",
      async ({ page, server, pageErrors }) => {
        const consoleText = startWatchingConsole(page);
        await page.goto(server.url);
        await welcomeToTools(page);

        for (const id of ["homebrew", "xcode-tools", "git", "go", "node", "python", "uv", "ripgrep", "jq", "nerd-font"]) {
          assert.equal(await rowStatus(page, id), "missing", `${id} should start missing`);
        }
        assert.equal(await row(page, "xcode-tools").locator("div").first().innerText(), "Build tools\nCompiler, make, curl and git");
        await page.getByRole("button", { name: "Install Missing Tools (10)" }).click();

        // A wrong password is refused by sudo itself and the dialog stays.
        await typePassword(page, WRONG_PASSWORD);
        await page.getByTestId("sudo-dialog").getByText("Incorrect password. Please try again.").waitFor();
        assert.equal(await page.getByTestId("dependency-screen").getAttribute("data-state"), "password");
        assert.match(machine.calls(), /^sudo -S -k -v$/m);

        await typePassword(page, PASSWORD);
        await waitForState(page, "installing", 15_000);
        // Homebrew first: it installs the build tools through sudo in the same terminal.
        await row(page, "go").and(page.locator('[data-status="installing"]')).waitFor({ timeout: 60_000 });
        await page.waitForTimeout(600);
        await screenshot(page, "real-install-in-progress");
        assert.match(await page.getByTestId("overall-progress").textContent(), /Installing \d+ of 10/);
        assert.equal(await rowStatus(page, "homebrew"), "installed");
        assert.equal(await rowStatus(page, "xcode-tools"), "installed");
        assert.match(machine.calls(), /^sudo apt-get install -y build-essential procps curl file git$/m);
        assert.match(machine.calls(), /^sudo -n -v$/m, "the Homebrew installer found no cached credential");

        // jq's download breaks: the run ends in "error" with that row failed and a retry offered.
        await waitForState(page, "error", 90_000);
        assert.equal(await rowStatus(page, "jq"), "failed");
        for (const id of ["go", "node", "python", "uv", "ripgrep", "nerd-font"]) {
          assert.equal(await rowStatus(page, id), "installed", `${id} should be installed`);
        }
        await page.getByRole("button", { name: "Retry Failed" }).waitFor();
        await row(page, "jq").getByRole("button", { name: "Retry" }).waitFor();
        await page.getByTestId("setup-terminal").getByText("Failed to download resource").waitFor();
        // Each entry's output sits under its own heading, the silent font install's too.
        await page.getByTestId("setup-terminal").getByText("Installing jq...").waitFor();
        await page.getByTestId("setup-terminal").getByText("Installing JetBrains Mono Nerd Font...").waitFor();
        await row(page, "jq").scrollIntoViewIfNeeded();
        await page.waitForTimeout(400);
        await screenshot(page, "real-install-failed-row");

        await page.getByRole("button", { name: "Retry Failed" }).click();
        // jq installs through Homebrew, which on Linux needs no administrator rights: no second question.
        await page.waitForFunction(() => document.querySelector('[data-testid="dependency-screen"]')?.dataset.state !== "error");
        assert.notEqual(await page.getByTestId("dependency-screen").getAttribute("data-state"), "password");
        await waitForState(page, "done", 60_000);
        assert.equal(await rowStatus(page, "jq"), "installed");
        assert.equal((machine.calls().match(/^brew install jq$/gm) ?? []).length, 2);

        const install = await setupTerminalText(page);
        const [, user] = await toFirstTab(page, machine.home);
        assert.equal(user, "nobody");

        assert.ok(!install.includes(PASSWORD), "the password showed in the install view");
        assert.ok(!consoleText().includes(PASSWORD), "the password reached the page console");
        assert.ok(!consoleText().includes(WRONG_PASSWORD), "the wrong password reached the page console");
        assert.ok(!(await page.content()).includes(PASSWORD), "the password is in the page");
        assert.ok(!server.stderr().includes(PASSWORD), "the password reached the server's output");
        assert.deepEqual(filesContaining(machine.root, PASSWORD), [], "the password was written to a file");
        assert.deepEqual(pageErrors, []);
      },
      { home: machine.home, binary: "/usr/bin/env", args: ["-i", ...cleanEnv(machine, "nobody"), "unshare", "-m", "--", "/bin/sh", "-c", launch] },
    );
  } finally {
    machine.remove();
  }
}

// ---- The administrator: no password is asked, and the build tools install without sudo.
{
  const machine = makeFakeMachine({});
  // Homebrew is already there (it refuses to install as root); the formulas are not.
  machine.preinstall(".linuxbrew/bin", "brew", readFileSync(machine.brewScript, "utf8"));
  try {
    await runScenario(
      "onboarding real as administrator",
      async ({ page, server, pageErrors }) => {
        await page.goto(server.url);
        await welcomeToTools(page);
        assert.equal(await rowStatus(page, "homebrew"), "installed");
        assert.equal(await rowStatus(page, "xcode-tools"), "missing");
        await page.getByRole("button", { name: /^Install Missing Tools \(\d+\)$/ }).click();
        await waitForState(page, "installing", 10_000);
        await waitForState(page, "error", 90_000);
        assert.equal(await page.getByTestId("sudo-dialog").count(), 0, "root was asked for a password");
        assert.equal(await rowStatus(page, "xcode-tools"), "installed");
        assert.doesNotMatch(machine.calls(), /^sudo /m);
        assert.match(machine.calls(), /^apt-get install -y build-essential procps curl file git$/m);
        await row(page, "jq").getByRole("button", { name: "Retry" }).click();
        await waitForState(page, "done", 60_000);
        assert.equal(await page.getByTestId("sudo-dialog").count(), 0, "root was asked for a password");
        const [, user] = await toFirstTab(page, machine.home);
        assert.equal(user, "root");
        assert.deepEqual(pageErrors, []);
      },
      { home: machine.home, binary: "/usr/bin/env", args: ["-i", ...cleanEnv(machine, "root"), binary] },
    );
  } finally {
    machine.remove();
  }
}
