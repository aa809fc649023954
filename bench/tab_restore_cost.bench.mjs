// What keeping tabs for the next start costs a terminal flood: `cat` of a large file in a tab of
// quillet-web with restoring on (the screen is serialised and written every few seconds while
// the output arrives) beside the same with restoring off, in the same page set-up. Prints the
// throughput of each run and the ratio on ÷ off (goal: at least 0.98). Asserts nothing.
//
// Run: QUILLET_WEB=build/quillet-web node bench/tab_restore_cost.bench.mjs [megabytes]
//   QUILLET_BENCH_RUNS (default 5)
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { startServer } from "../tests/e2e/lib/harness.mjs";
import { completedHome } from "../tests/e2e/lib/workspace.mjs";
import { launchRawChromium } from "./lib/rawChromium.mjs";

const megabytes = Number(process.argv[2] ?? 64);
const runs = Math.max(1, Number(process.env.QUILLET_BENCH_RUNS ?? 5));
// Printable lines of 80 columns, like a build log.
const LINE = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-quillet\n";
const lineCount = Math.ceil((megabytes * 1024 * 1024) / LINE.length);
const mib = (lineCount * LINE.length) / (1024 * 1024);

const ACTIVE_TERMINAL = `document.querySelector('[data-testid="terminal-tab"][aria-hidden="false"]')`;
const ROWS = `[...(${ACTIVE_TERMINAL}?.querySelectorAll(".xterm-rows > div") ?? [])].map((r) => r.textContent.replace(/\\u00a0/g, " ")).join("\\n")`;

async function waitForRows(page, pattern, timeout = 30_000) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    if (pattern.test(await page.evaluate(ROWS).catch(() => ""))) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`terminal never showed ${pattern}`);
}

async function typeLine(page, line) {
  await waitForRows(page, /\S/);
  await page.evaluate(`${ACTIVE_TERMINAL}.querySelector(".xterm-helper-textarea").focus()`);
  await page.insertText(line);
}

/** One app with restoring on or off; its flood timed inside the page, key to marker. */
async function openSetup(restore) {
  const { home } = completedHome();
  if (!restore) {
    const setup = path.join(home, ".config", "quillet", "setup.json");
    mkdirSync(path.dirname(setup), { recursive: true });
    writeFileSync(setup, JSON.stringify({ completed: true, workspacePath: path.join(home, "quillet"), preferences: { restoreTabs: "false" } }));
  }
  const file = path.join(home, "flood.txt");
  writeFileSync(file, LINE.repeat(lineCount));
  const server = await startServer({ home, env: { SHELL: "/bin/bash", XDG_STATE_HOME: "" } });
  const page = await launchRawChromium();
  await page.goto(server.url, `!!${ACTIVE_TERMINAL}?.querySelector(".xterm-helper-textarea")`);
  await typeLine(page, "echo ready");
  await page.pressEnter();
  await waitForRows(page, /^ready\s*$/m);
  let run = 0;
  return {
    async flood() {
      run += 1;
      const marker = `FLOOD-${run}-DONE`;
      await typeLine(page, `cat ${JSON.stringify(file)}; echo FLOOD-${run}-""DONE`);
      const t0 = await page.evaluate("performance.now()");
      await page.pressEnter();
      const t1 = await page.evaluate(`new Promise((resolve) => {
        const check = () => (/^${marker}\\s*$/m.test(${ROWS}) ? resolve(performance.now()) : requestAnimationFrame(check));
        check();
      })`);
      return mib / ((t1 - t0) / 1000);
    },
    async close() {
      await page.close();
      await server.stop();
      rmSync(home, { recursive: true, force: true });
    },
  };
}

const on = await openSetup(true);
const off = await openSetup(false);
try {
  console.log(`tab restore cost: cat of ${mib.toFixed(1)} MiB, ${runs} run(s) each, alternating`);
  // The first flood after a page loads is slower whatever keeps the tabs; each page has one
  // untimed, and the order alternates so neither side always runs second.
  await off.flood();
  await on.flood();
  const ratios = [];
  for (let i = 1; i <= runs; i++) {
    let withOn, withOff;
    if (i % 2) {
      withOff = await off.flood();
      withOn = await on.flood();
    } else {
      withOn = await on.flood();
      withOff = await off.flood();
    }
    ratios.push(withOn / withOff);
    console.log(`  run ${i}: restore on ${withOn.toFixed(1)} MiB/s; off ${withOff.toFixed(1)} MiB/s; ratio ${(withOn / withOff).toFixed(3)}`);
  }
  const sorted = [...ratios].sort((a, b) => a - b);
  console.log(`  ratio on/off, median of ${runs}: ${sorted[Math.floor(sorted.length / 2)].toFixed(3)} (goal ≥ 0.98)`);
} finally {
  await on.close();
  await off.close();
}
