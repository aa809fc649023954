// Tabs survive the end of the app: two tabs `cd` into two folders and print coloured text; the
// server is stopped and started again in the same HOME, and both tabs are back in order, the
// active one active, with their lines, their colours and their folders. Then the same after
// SIGKILL, where at most the last few seconds may be missing (the test waits until the kept
// files hold the text, as they must within five seconds).
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import path from "node:path";
import { launchBrowser, screenshot, startServer } from "./lib/harness.mjs";
import { activeTerminal, appKeys, completedHome, typeCommand, waitForTabState, waitForTerminalText } from "./lib/workspace.mjs";

const { home, workspace } = completedHome();
const alpha = path.join(workspace, "alpha site");
const beta = path.join(workspace, "beta");
const gamma = path.join(workspace, "gamma");
for (const dir of [alpha, beta, gamma]) mkdirSync(dir, { recursive: true });
const keptDir = path.join(home, ".local", "state", "quillet", "tabs");
const env = { SHELL: "/bin/bash", XDG_STATE_HOME: "" };

/** Every kept tab file's text, joined (the screens are JSON strings, so ESC reads as \u001b). */
function keptText() {
  try {
    return readdirSync(keptDir)
      .filter((f) => f.endsWith(".json"))
      .map((f) => readFileSync(path.join(keptDir, f), "utf8"))
      .join("\n");
  } catch {
    return "";
  }
}

async function waitForKept(page, needles, timeout = 15_000) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    const text = keptText();
    if (needles.every((n) => text.includes(n))) return;
    await page.waitForTimeout(100);
  }
  throw new Error(`kept files never held ${JSON.stringify(needles)}:\n${keptText().slice(0, 2000)}`);
}

/** The colour the widget paints the first cell run holding `text` with. */
async function colourOf(page, text) {
  return activeTerminal(page).evaluate((el, wanted) => {
    const span = [...el.querySelectorAll(".xterm-rows span")].find((s) => s.textContent.includes(wanted));
    return span ? getComputedStyle(span).color : "none";
  }, text);
}

async function isDim(page, text) {
  return activeTerminal(page).evaluate((el, wanted) => {
    const span = [...el.querySelectorAll(".xterm-rows span")].find((s) => s.textContent.includes(wanted));
    return !!span && span.classList.contains("xterm-dim");
  }, text);
}

async function openApp(browser, server) {
  const page = await browser.context.newPage();
  page.on("pageerror", (err) => pageErrors.push(err.message));
  await page.goto(server.url);
  await page.locator('[role="tab"]').first().waitFor({ timeout: 20_000 });
  return page;
}

async function folderOf(page, marker) {
  await typeCommand(page, `echo ${marker}:$(pwd):${marker}`);
  const m = await waitForTerminalText(page, new RegExp(`^${marker}:(.*):${marker}\\s*$`, "m"));
  return m[1];
}

const pageErrors = [];
let server;
let browser;
let failed = false;
try {
  browser = await launchBrowser();

  // 1. First run: two tabs, two folders, coloured text; the first tab active at the end.
  server = await startServer({ home, env });
  let page = await openApp(browser, server);
  await typeCommand(page, `cd ${JSON.stringify(alpha)} && printf '\\033[31mRED-%s\\033[0m\\n' ALPHA`);
  await waitForTerminalText(page, "RED-ALPHA");
  await page.keyboard.press(appKeys.newTab);
  await waitForTabState(page, [
    { title: "Terminal 1", selected: false },
    { title: "Terminal 2", selected: true },
  ]);
  await typeCommand(page, `cd ${JSON.stringify(beta)} && printf '\\033[32mGREEN-%s\\033[0m\\n' BETA`);
  await waitForTerminalText(page, "GREEN-BETA");
  await page.keyboard.press(appKeys.previousTab);
  await waitForKept(page, ["RED-ALPHA", "GREEN-BETA", JSON.stringify(alpha), JSON.stringify(beta)]);

  // Private: the folder 0700, every file 0600.
  assert.equal(statSync(keptDir).mode & 0o777, 0o700);
  for (const f of readdirSync(keptDir)) assert.equal(statSync(path.join(keptDir, f)).mode & 0o777, 0o600, f);

  await page.close();
  assert.equal(await server.terminateWithin(10_000), true, "quillet-web did not stop");

  // 2. Started again in the same HOME: both tabs back, in order, the first active.
  server = await startServer({ home, env });
  page = await openApp(browser, server);
  await waitForTabState(page, [
    { title: "Terminal 1", selected: true },
    { title: "Terminal 2", selected: false },
  ]);
  await waitForTerminalText(page, "RED-ALPHA");
  await waitForTerminalText(page, /Restored — \d{4}-\d\d-\d\d \d\d:\d\d/);
  assert.equal(await colourOf(page, "RED-ALPHA"), "rgb(248, 113, 113)", "red text lost its colour");
  assert.equal(await isDim(page, "Restored —"), true, "the restored line is not dim");
  assert.equal(await folderOf(page, "WHEREA"), alpha);
  await screenshot(page, "tab-restore-after-restart");
  await page.keyboard.press(appKeys.nextTab);
  await waitForTerminalText(page, "GREEN-BETA");
  assert.equal(await colourOf(page, "GREEN-BETA"), "rgb(74, 222, 128)", "green text lost its colour");
  assert.equal(await folderOf(page, "WHEREB"), beta);

  // 3. A crash: new output in the second tab, kept within seconds; then SIGKILL.
  await typeCommand(page, `cd ${JSON.stringify(gamma)} && printf '\\033[33mYELLOW-%s\\033[0m\\n' GAMMA`);
  await waitForTerminalText(page, "YELLOW-GAMMA");
  await waitForKept(page, ["YELLOW-GAMMA", JSON.stringify(gamma)]);
  await page.close();
  await server.kill("SIGKILL");

  server = await startServer({ home, env });
  page = await openApp(browser, server);
  await waitForTabState(page, [
    { title: "Terminal 1", selected: false },
    { title: "Terminal 2", selected: true },
  ]);
  await waitForTerminalText(page, "YELLOW-GAMMA");
  await waitForTerminalText(page, "GREEN-BETA");
  assert.equal(await colourOf(page, "YELLOW-GAMMA"), "rgb(250, 204, 21)", "yellow text lost its colour");
  assert.equal(await folderOf(page, "WHEREC"), gamma);
  await screenshot(page, "tab-restore-after-sigkill");
  await page.keyboard.press(appKeys.previousTab);
  await waitForTerminalText(page, "RED-ALPHA");
  assert.equal(await folderOf(page, "WHERED"), alpha);

  assert.deepEqual(pageErrors, []);
  console.log("ok - tab restore");
} catch (err) {
  failed = true;
  console.error(`not ok - tab restore\n${err?.stack ?? err}`);
  if (server) console.error(`--- quillet-web stderr ---\n${server.stderr()}`);
} finally {
  await browser?.close();
  await server?.stop();
  rmSync(home, { recursive: true, force: true });
}
if (failed) process.exitCode = 1;
