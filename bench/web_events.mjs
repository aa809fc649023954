// Drives the browser-shell half of the delivery benchmark: starts bench_events in web mode,
// opens its URL in headless Chromium and passes through what it prints.
//   node bench/web_events.mjs <bench_events> <MB>
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "frontend", "package.json"));
const { chromium } = require("playwright-core");

const [binary, megabytes = "100"] = process.argv.slice(2);
const child = spawn(binary, ["web", megabytes], { stdio: ["ignore", "pipe", "inherit"] });
const exited = new Promise((resolve) => child.on("exit", resolve));
let out = "";
const url = await new Promise((resolve, reject) => {
  child.stdout.on("data", (d) => {
    out += d;
    const m = /^quillet-web: (\S+)$/m.exec(out);
    if (m) resolve(m[1]);
  });
  child.on("exit", () => reject(new Error("bench_events exited before printing its URL")));
});
child.stdout.on("data", (d) => process.stdout.write(d));
const profile = mkdtempSync(path.join(tmpdir(), "quillet-bench-chromium-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
});
try {
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(url);
  await exited;
} finally {
  await context.close().catch(() => {});
  rmSync(profile, { recursive: true, force: true });
}
