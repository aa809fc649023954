// The account screens end to end: quillet-web (a test entry pointed at a stand-in HTTPS account
// service) on a private bus with a real keyring, driven by Chromium. Password sign-in shows the
// user in the sidebar, "Log out" signs out, and closing the dialog in each of its three ways while
// a browser sign-in waits cancels that sign-in. Closing the app while one waits ends it at once.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import https from "node:https";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { runScenario, screenshot, sourceDir } from "./lib/harness.mjs";
import { completedHome } from "./lib/workspace.mjs";

const self = fileURLToPath(import.meta.url);

// The secret store needs a Secret Service: run this file again on a private bus that has one.
if (!process.env.QUILLET_E2E_KEYRING) {
  const tmp = mkdtempSync(path.join(tmpdir(), "quillet-e2e-keyring-"));
  const runtime = path.join(tmp, "runtime");
  spawnSync("mkdir", ["-m", "700", "-p", runtime]);
  const env = { ...process.env, QUILLET_E2E_KEYRING: "1", HOME: path.join(tmp, "home"), XDG_RUNTIME_DIR: runtime };
  spawnSync("mkdir", ["-p", env.HOME]);
  const run = spawnSync(path.join(sourceDir, "tests/support/with_keyring.sh"), [process.execPath, self], { env, stdio: "inherit" });
  rmSync(tmp, { recursive: true, force: true });
  process.exit(run.status ?? 1);
}

const buildDir = process.env.QUILLET_BUILD_DIR ?? path.join(sourceDir, "build");
const entry = path.join(buildDir, "tests", "account_web");

async function startService() {
  const dir = mkdtempSync(path.join(tmpdir(), "quillet-e2e-account-"));
  const child = spawn("node", [path.join(sourceDir, "tests/support/fake_account_service.mjs"), dir], { stdio: ["ignore", "pipe", "inherit"] });
  const info = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      if (out.includes("\n")) resolve(JSON.parse(out.split("\n")[0]));
    });
    child.on("exit", (code) => reject(new Error(`the fake account service exited (${code})`)));
  });
  const ca = readFileSync(info.ca);
  const control = (method, p, body) =>
    new Promise((resolve, reject) => {
      const req = https.request({ host: "127.0.0.1", port: info.port, path: p, method, ca, headers: { "Content-Type": "application/json" } }, (res) => {
        let text = "";
        res.on("data", (d) => (text += d));
        res.on("end", () => resolve(JSON.parse(text)));
      });
      req.on("error", reject);
      req.end(body ? JSON.stringify(body) : undefined);
    });
  return {
    baseUrl: `https://127.0.0.1:${info.port}`,
    caFile: info.ca,
    control,
    requestsTo: async (p) => (await control("GET", "/__test/requests")).filter((r) => r.path.split("?")[0] === p),
    stop() {
      child.kill("SIGTERM");
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

function filesUnder(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const p = path.join(dir, name);
    const st = statSync(p, { throwIfNoEntry: false });
    if (!st) continue;
    if (st.isDirectory()) out.push(...filesUnder(p));
    else if (st.isFile()) out.push(p);
  }
  return out;
}

const service = await startService();
const { home } = completedHome();
const browserLog = path.join(home, "..", `${path.basename(home)}-browser.log`);
const env = {
  BROWSER: path.join(sourceDir, "tests/support/recording_browser.sh"),
  QUILLET_TEST_BROWSER_LOG: browserLog,
  QUILLET_TEST_BROWSER_VISIT: "0", // the user never finishes in the browser
  QUILLET_TEST_BROWSER_CA: service.caFile,
  DISPLAY: "",
  WAYLAND_DISPLAY: "",
};
await service.control("POST", "/__test/user", { email: "ada@example.com", password: "correct horse", name: "Ada Lovelace" });

const openMenu = async (page) => {
  await page.getByTestId("nav-user").click();
};

await runScenario(
  "account sign-in, sign-out and cancelled browser sign-ins",
  async ({ page, server, pageErrors }) => {
    await page.goto(server.url);
    const name = page.getByTestId("nav-user-name");
    const email = page.getByTestId("nav-user-email");
    await name.waitFor({ timeout: 20_000 });
    assert.equal(await name.textContent(), "Not logged in");
    assert.equal(await email.textContent(), "Free");

    // Password sign-in.
    await openMenu(page);
    await page.getByRole("menuitem", { name: "Log in" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Log in to quillet").waitFor();
    const submit = dialog.getByRole("button", { name: "Log in", exact: true });
    assert.equal(await submit.isDisabled(), true, "Log in is disabled while the fields are empty");
    await dialog.getByLabel("Email").fill("ada@example.com");
    await dialog.getByLabel("Password").fill("wrong password");
    await submit.click();
    await dialog.getByText("invalid email or password").waitFor();
    await dialog.getByLabel("Password").fill("correct horse");
    await screenshot(page, "account-login-dialog");
    await dialog.getByLabel("Password").press("Enter");
    await dialog.waitFor({ state: "detached" });
    await page.getByText("Ada Lovelace").waitFor();
    assert.equal(await email.textContent(), "ada@example.com");
    await openMenu(page);
    for (const item of ["Account", "Billing", "Notifications", "Log out"]) {
      await page.getByRole("menuitem", { name: item }).waitFor();
    }
    await screenshot(page, "account-signed-in-menu");

    // Log out: the service is told and the sidebar is signed out.
    await page.getByRole("menuitem", { name: "Log out" }).click();
    await page.getByText("Not logged in").waitFor();
    assert.equal((await service.requestsTo("/auth/logout")).length, 1);

    // Three ways to close the dialog while "Continue with Google" waits; each cancels the sign-in.
    const closers = [
      ["Escape", () => page.keyboard.press("Escape")],
      ["the overlay", () => page.getByTestId("login-overlay").click({ position: { x: 5, y: 5 } })],
      ["the close button", () => dialog.getByRole("button", { name: "Close" }).click()],
    ];
    for (const [how, close] of closers) {
      await openMenu(page);
      await page.getByRole("menuitem", { name: "Log in" }).click();
      await dialog.getByRole("button", { name: "Continue with Google" }).click();
      await dialog.getByText("Waiting for your browser…").waitFor();
      await dialog.getByRole("button", { name: "Copy link" }).and(page.locator(":enabled")).waitFor();
      assert.equal(await dialog.getByRole("button", { name: "Continue with Google" }).isDisabled(), true);
      if (how === "Escape") await screenshot(page, "account-waiting-for-browser");
      await close();
      await dialog.waitFor({ state: "detached" });
    }
    // The browser was opened once per sign-in with the service's address. The opener runs
    // detached from the app, so its last line may still be on its way.
    const openedLines = () => (existsSync(browserLog) ? readFileSync(browserLog, "utf8").trim().split("\n").filter(Boolean) : []);
    for (let i = 0; i < 100 && openedLines().length < 3; i++) await page.waitForTimeout(100);
    const opened = openedLines();
    assert.equal(opened.length, 3);
    const starts = await service.requestsTo("/auth/oauth/start");
    assert.equal(starts.length, 3);
    for (const url of opened) assert.match(url, new RegExp(`^${service.baseUrl.replace(/\./g, "\\.")}/oauth/authorize\\?state=`));
    // A flow polls every two seconds; cancelled ones poll no more.
    const pollsAtClose = (await service.requestsTo("/auth/oauth/poll")).length;
    await page.waitForTimeout(5000);
    assert.equal((await service.requestsTo("/auth/oauth/poll")).length, pollsAtClose, "a cancelled sign-in kept polling");

    // Closing the app while a browser sign-in waits ends the process at once.
    await openMenu(page);
    await page.getByRole("menuitem", { name: "Log in" }).click();
    await dialog.getByRole("button", { name: "Continue with Google" }).click();
    await dialog.getByText("Waiting for your browser…").waitFor();
    assert.equal(await server.terminateWithin(1000), true, "the app did not end within a second");
    assert.deepEqual(pageErrors, []);

    // No token in the clear anywhere in the HOME or in what the app printed.
    for (const file of filesUnder(home)) {
      assert.doesNotMatch(readFileSync(file, "latin1"), /tok_[A-Za-z0-9_-]{20,}/, `token found in ${file}`);
    }
    assert.doesNotMatch(server.stderr(), /tok_/);
  },
  { home, binary: entry, args: [service.baseUrl, service.caFile], env },
);

service.stop();
rmSync(home, { recursive: true, force: true });
if (existsSync(browserLog)) rmSync(browserLog);
