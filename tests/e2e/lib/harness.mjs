// Shared plumbing for the end-to-end tests: start quillet-web in a private
// HOME, drive Debian's Chromium through playwright-core, and clean up.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = process.env.QUILLET_SOURCE_DIR ?? path.resolve(here, "../../..");
// playwright-core is a dev dependency of the page, not of the repository root.
const requireFromFrontend = createRequire(path.join(sourceDir, "frontend", "package.json"));
export const { chromium } = requireFromFrontend("playwright-core");

export const artifactsDir = path.join(sourceDir, "tests", "e2e", "artifacts");

const URL_LINE = /^quillet-web: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)$/m;
// Generous: the first start writes skills and guardrails into the new HOME.
const START_TIMEOUT_MS = 30_000;

/**
 * Starts quillet-web with a fresh temporary HOME (unless one is given) and
 * resolves once it has printed its URL line.
 */
export async function startServer({ home, env = {}, binary = process.env.QUILLET_WEB, args = [] } = {}) {
  if (!binary) throw new Error("QUILLET_WEB is not set (path of the quillet-web binary)");
  const ownHome = !home;
  home ??= mkdtempSync(path.join(tmpdir(), "quillet-e2e-home-"));
  const child = spawn(binary, args, {
    env: { ...process.env, HOME: home, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stdout = "";
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`quillet-web printed no URL within ${START_TIMEOUT_MS} ms\n${stderr}`)), START_TIMEOUT_MS);
    child.stdout.on("data", (d) => {
      stdout += d;
      const m = URL_LINE.exec(stdout);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`quillet-web exited early (${code ?? signal})\n${stderr}`));
    });
  });
  return {
    url,
    home,
    pid: child.pid,
    stderr: () => stderr,
    /** Sends SIGTERM and resolves with whether the process ended within `ms`. */
    async terminateWithin(ms) {
      if (child.exitCode !== null || child.signalCode !== null) return true;
      const gone = new Promise((r) => child.once("exit", () => r(true)));
      child.kill("SIGTERM");
      return Promise.race([gone, new Promise((r) => setTimeout(() => r(false), ms))]);
    },
    /** Ends the process with `signal` at once (SIGKILL: no shut-down of its own) and waits for it. */
    async kill(signal = "SIGKILL") {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const gone = new Promise((r) => child.once("exit", r));
      child.kill(signal);
      await gone;
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const gone = new Promise((r) => child.once("exit", r));
        child.kill("SIGTERM");
        const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
        await gone;
        clearTimeout(timer);
      }
      if (ownHome) rmSync(home, { recursive: true, force: true });
    },
  };
}

/** Debian's Chromium, and the flags every run here gives it: quiet, no GPU, no sandbox (root in CI). */
export const CHROMIUM_PATH = "/usr/bin/chromium";
export const CHROMIUM_FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--no-first-run",
  "--disable-sync",
];

/** Launches headless Chromium with a fresh profile; close() removes the profile. */
export async function launchBrowser() {
  const profile = mkdtempSync(path.join(tmpdir(), "quillet-e2e-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM_PATH,
    headless: true,
    viewport: { width: 1024, height: 768 },
    args: CHROMIUM_FLAGS,
  });
  return {
    context,
    async newPage() {
      const page = context.pages()[0] ?? (await context.newPage());
      return page;
    },
    async close() {
      await context.close().catch(() => {});
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export async function screenshot(page, name) {
  mkdirSync(artifactsDir, { recursive: true });
  await page.screenshot({ path: path.join(artifactsDir, `${name}.png`) });
}

/**
 * Runs one end-to-end scenario with a server and a browser, always tearing
 * both down; a failure prints the server's standard error and exits non-zero.
 */
export async function runScenario(name, body, serverOptions) {
  let server;
  let browser;
  let failed = false;
  try {
    server = await startServer(serverOptions);
    browser = await launchBrowser();
    const page = await browser.newPage();
    const pageErrors = [];
    page.on("pageerror", (err) => pageErrors.push(err.message));
    try {
      await body({ page, server, browser, pageErrors });
    } catch (err) {
      await screenshot(page, `${name}-failure`).catch(() => {});
      throw err;
    }
    console.log(`ok - ${name}`);
  } catch (err) {
    failed = true;
    console.error(`not ok - ${name}\n${err?.stack ?? err}`);
    if (server) console.error(`--- quillet-web stderr ---\n${server.stderr()}`);
  } finally {
    await browser?.close();
    await server?.stop();
  }
  if (failed) process.exitCode = 1;
}
