// A kept AI conversation comes back: the real Claude CLI (pinned in tests/peers) in a "New Chat"
// tab talks to our loopback model; the app is stopped and started again in the same HOME; the
// restored tab's "Resume conversation" starts the CLI's own continue in the tab's folder, and the
// model receives the earlier turn again in the resumed conversation's request.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { launchBrowser, screenshot, sourceDir, startServer } from "./lib/harness.mjs";
import { activeTerminal, completedHome, waitForTabState, waitForTerminalText } from "./lib/workspace.mjs";

const buildDir = process.env.QUILLET_BUILD_DIR ?? path.join(sourceDir, "build");
const claude = path.join(sourceDir, "tests", "peers", "node_modules", ".bin", "claude");
assert.ok(existsSync(claude), "the Claude CLI is not installed; run: npm ci --prefix tests/peers");

function startModel(logPath) {
  const child = spawn(path.join(buildDir, "tests", "fake_model_server"), ["--log", logPath], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  return new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = /^port (\d+)$/m.exec(out);
      if (m) resolve({ url: `http://127.0.0.1:${m[1]}`, stop: () => child.kill("SIGTERM") });
    });
    child.on("exit", (code) => reject(new Error(`the model service exited (${code})`)));
  });
}

const { home } = completedHome();
const bin = path.join(home, "test-bin");
mkdirSync(bin);
symlinkSync(claude, path.join(bin, "claude"));
const key = "sk-ant-loopback-0123456789abcdefghij";
// A user who has been through the CLI's first-run screens and accepted this key.
writeFileSync(
  path.join(home, ".claude.json"),
  JSON.stringify({
    hasCompletedOnboarding: true,
    lastOnboardingVersion: "2.1.347",
    theme: "dark",
    customApiKeyResponses: { approved: [key.slice(-20)], rejected: [] },
  }),
);
const modelLog = path.join(home, "model.log");
const model = await startModel(modelLog);
const env = {
  PATH: `${bin}:${process.env.PATH}`,
  SHELL: "/bin/bash",
  XDG_STATE_HOME: "",
  ANTHROPIC_BASE_URL: model.url,
  ANTHROPIC_API_KEY: key,
  ANTHROPIC_AUTH_TOKEN: undefined,
  CLAUDE_CODE_OAUTH_TOKEN: undefined,
  CLAUDECODE: undefined,
  QUILLET_MOCK: undefined,
  DISABLE_AUTOUPDATER: "1",
  CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
};
const logLines = () => (existsSync(modelLog) ? readFileSync(modelLog, "utf8").split("\n") : []);

async function waitFor(page, what, check, timeout = 90_000) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    if (check()) return;
    await page.waitForTimeout(200);
  }
  throw new Error(`${what} never happened; model log:\n${logLines().slice(-30).join("\n")}`);
}

async function say(page, text) {
  // The CLI is up once its start-up output is shown and its input box has the mode line under it.
  await page.getByText("Starting session...").waitFor({ state: "detached", timeout: 90_000 });
  await waitForTerminalText(page, "? for shortcuts", 90_000);
  // Keys that arrive while the CLI is still settling can be dropped: type until the input box
  // shows the whole text, then send it.
  const shown = new RegExp(`^❯ ${text}\\s*$`, "m");
  for (let attempt = 1; ; attempt++) {
    await activeTerminal(page).locator(".xterm-helper-textarea").focus();
    await page.keyboard.press("Control+U");
    await page.keyboard.type(text, { delay: 20 });
    try {
      await waitForTerminalText(page, shown, 3_000);
      break;
    } catch (err) {
      if (attempt === 5) throw err;
    }
  }
  await page.keyboard.press("Enter");
}

let server;
let browser;
let failed = false;
try {
  browser = await launchBrowser();
  server = await startServer({ home, env });
  let page = await browser.context.newPage();
  await page.goto(server.url);
  await page.locator('[role="tab"]').first().waitFor({ timeout: 20_000 });
  await page.getByText("New Chat").click();
  await waitForTabState(page, [
    { title: "Terminal 1", selected: false },
    { title: "Claude", selected: true },
  ]);
  await say(page, "remember the word PELICAN");
  await waitFor(page, "the first turn", () => logLines().includes('  user "remember the word PELICAN"'));
  await waitForTerminalText(page, "Hello from the loopback model.", 60_000);
  // Kept with what it launched, before the app ends.
  const keptClaude = () => {
    try {
      const dir = path.join(home, ".local", "state", "quillet", "tabs");
      return readFileSync(path.join(dir, "index.json"), "utf8") && JSON.parse(readFileSync(path.join(dir, "index.json"), "utf8")).tabs
        .map((id) => JSON.parse(readFileSync(path.join(dir, `${id}.json`), "utf8")))
        .some((t) => t.aiTool === "claude" && t.screen.includes("loopback"));
    } catch {
      return false;
    }
  };
  await waitFor(page, "the Claude tab kept", keptClaude, 15_000).catch((err) => {
    const dir = path.join(home, ".local", "state", "quillet", "tabs");
    const files = existsSync(dir) ? readdirSync(dir).map((f) => `${f}: ${readFileSync(path.join(dir, f), "utf8").slice(0, 3000)}`) : ["(no folder)"];
    throw new Error(`${err.message}\nkept files:\n${files.join("\n")}`);
  });
  await page.close();
  assert.equal(await server.terminateWithin(10_000), true, "quillet-web did not stop");

  server = await startServer({ home, env });
  page = await browser.context.newPage();
  await page.goto(server.url);
  await waitForTabState(page, [
    { title: "Terminal 1", selected: false },
    { title: "Claude", selected: true },
  ]);
  await waitForTerminalText(page, "Hello from the loopback model.");
  await screenshot(page, "tab-restore-claude-before-resume");
  await page.getByText("Resume conversation").click();
  // The kept lines show an input box of their own: wait for the new CLI's.
  await page.getByText("Starting session...").waitFor({ timeout: 10_000 });
  await say(page, "recall");
  await waitFor(page, "the resumed turn", () => logLines().includes('  user "recall"'));
  // The request of the resumed turn carries the earlier turn.
  const lines = logLines();
  const at = lines.indexOf('  user "recall"');
  const earlier = lines.slice(at, at + 4).find((l) => l.startsWith("  earlier "));
  assert.ok(earlier, `the resumed request sent no earlier turn:\n${lines.slice(Math.max(0, at - 5), at + 5).join("\n")}`);
  assert.ok(JSON.parse(earlier.slice("  earlier ".length)).some((t) => t.includes("remember the word PELICAN")), earlier);
  await screenshot(page, "tab-restore-claude-resumed");
  console.log("ok - tab restore resumes a Claude conversation");
} catch (err) {
  failed = true;
  console.error(`not ok - tab restore resumes a Claude conversation\n${err?.stack ?? err}`);
  if (server) console.error(`--- quillet-web stderr ---\n${server.stderr()}`);
} finally {
  await browser?.close();
  await server?.stop();
  model.stop();
  // The CLI's last processes may still be writing its files for a moment after the app ended.
  for (let attempt = 0; ; attempt++) {
    try {
      rmSync(home, { recursive: true, force: true });
      break;
    } catch (err) {
      if (attempt >= 50) throw err;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}
if (failed) process.exitCode = 1;
