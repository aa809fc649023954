// End-to-end terminal throughput: `cat` of a large file in a tab of
// quillet-web until the terminal widget in Chromium has processed it, beside
// the same widget in the same page writing the same bytes generated inside
// the page. Prints the ratio of the two for each of a few runs, the best and
// the spread, plus the memory of quillet-web and of the browser tab during the
// flood. Then a `yes` flood: how much quillet-web's memory grows, and how long
// a line typed during the flood takes to reach the shell.
//
// Run: QUILLET_WEB=build/quillet-web node bench/terminal_throughput.bench.mjs [megabytes]
//   QUILLET_BENCH_RUNS (default 3), QUILLET_BENCH_FLOOD_MB (default 1024; 0 skips the flood)
import { writeFileSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { sourceDir, startServer } from "../tests/e2e/lib/harness.mjs";
import { completedHome } from "../tests/e2e/lib/workspace.mjs";
import { launchRawChromium } from "./lib/rawChromium.mjs";

const megabytes = Number(process.argv[2] ?? 32);
const runs = Math.max(1, Number(process.env.QUILLET_BENCH_RUNS ?? 3));
const floodMegabytes = Number(process.env.QUILLET_BENCH_FLOOD_MB ?? 1024);
const widgetAlone = readFileSync(path.join(sourceDir, "bench/widget_alone.js"), "utf8");
// Printable lines of 80 columns, like a build log; the same text in both runs.
const LINE = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-quillet\n";
const lineCount = Math.ceil((megabytes * 1024 * 1024) / LINE.length);
const bytes = lineCount * LINE.length;

function rssMiB(pid) {
  try {
    const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
    return m ? Number(m[1]) / 1024 : NaN;
  } catch {
    return NaN;
  }
}

const ACTIVE_TERMINAL = `document.querySelector('[data-testid="terminal-tab"][aria-hidden="false"]')`;
const ROWS = `[...(${ACTIVE_TERMINAL}?.querySelectorAll(".xterm-rows > div") ?? [])].map((r) => r.textContent.replace(/\\u00a0/g, " ")).join("\\n")`;

async function waitForTerminalText(page, pattern, timeout = 15_000) {
  const deadline = Date.now() + timeout;
  let text = "";
  while (Date.now() < deadline) {
    text = await page.evaluate(ROWS).catch(() => "");
    if (pattern.test(text)) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`terminal never showed ${pattern}; it shows:\n${text.trimEnd()}`);
}

async function typeLine(page, line) {
  await waitForTerminalText(page, /\S/);
  await page.evaluate(`${ACTIVE_TERMINAL}.querySelector(".xterm-helper-textarea").focus()`);
  await page.insertText(line);
}

async function typeCommand(page, line) {
  await typeLine(page, line);
  await page.pressEnter();
}

const { home, workspace } = completedHome();
// Tabs are not kept here: keeping one serialises its screen just after a flood, inside the
// widget-alone run that follows it. What keeping costs a flood is bench/tab_restore_cost.sh's.
writeFileSync(
  path.join(home, ".config", "quillet", "setup.json"),
  JSON.stringify({ completed: true, workspacePath: workspace, preferences: { restoreTabs: "false" } }),
);
const file = path.join(home, "flood.txt");
writeFileSync(file, LINE.repeat(lineCount));

const server = await startServer({ home, env: { SHELL: "/bin/bash" } });
const page = await launchRawChromium();
try {
  await page.goto(server.url, `!!${ACTIVE_TERMINAL}?.querySelector(".xterm-helper-textarea")`);
  await typeCommand(page, "echo ready");
  await waitForTerminalText(page, /^ready\s*$/m);
  // Evaluated through the debugging protocol: the page's policy rightly refuses inline scripts.
  await page.evaluate(readFileSync(path.join(sourceDir, "frontend/node_modules/@xterm/xterm/lib/xterm.js"), "utf8"));

  const mb = bytes / (1024 * 1024);
  console.log(`terminal flood: ${mb.toFixed(1)} MiB, ${runs} run(s)`);
  const ratios = [];
  let peakServer = 0;
  let peakTab = 0;
  for (let run = 1; run <= runs; run++) {
    // 1. Through the backend: shell → PTY → quillet-web → WebSocket → widget.
    const sampler = setInterval(async () => {
      peakServer = Math.max(peakServer, rssMiB(server.pid));
      const heap = await page.evaluate("performance.memory?.usedJSHeapSize ?? 0").catch(() => 0);
      peakTab = Math.max(peakTab, heap / (1024 * 1024));
    }, 200);
    // Timed inside the page, from the key that runs the command to the first frame showing the
    // marker: polling from here would add its own delay and load to the figure.
    const marker = `FLOOD-${run}-DONE`;
    await typeLine(page, `cat ${JSON.stringify(file)}; echo FLOOD-${run}-""DONE`);
    const t0 = await page.evaluate("performance.now()");
    await page.pressEnter();
    const t1 = await page.evaluate(`new Promise((resolve) => {
      const check = () => (/^${marker}\\s*$/m.test(${ROWS}) ? resolve(performance.now()) : requestAnimationFrame(check));
      check();
    })`);
    const backendSeconds = (t1 - t0) / 1000;
    clearInterval(sampler);

    // 2. The same widget in the same page, bytes made inside the page.
    const [pageSecondsText, widgetSize] = String(
      await page.evaluate(`(async (line, count) => {\n${widgetAlone}\n})(${JSON.stringify(LINE)}, ${lineCount})`),
    ).split(" ");
    const pageSeconds = Number(pageSecondsText);
    const ratio = pageSeconds / backendSeconds;
    ratios.push(ratio);
    console.log(
      `  run ${run}: through quillet-web ${(mb / backendSeconds).toFixed(1)} MiB/s; ` +
        `widget alone (${widgetSize}) in page ${(mb / pageSeconds).toFixed(1)} MiB/s; ratio ${ratio.toFixed(2)}`,
    );
  }
  const best = Math.max(...ratios);
  console.log(`  ratio backend/page throughput, best of ${runs}: ${best.toFixed(2)} (spread ${(best - Math.min(...ratios)).toFixed(2)})`);
  console.log(`  peak quillet-web RSS: ${peakServer.toFixed(1)} MiB; peak tab JS heap: ${peakTab.toFixed(1)} MiB`);

  if (floodMegabytes > 0) {
    // 3. A `yes` flood: the backend's memory and a line typed in the middle of it.
    const answer = path.join(home, "answer.txt");
    const baseline = rssMiB(server.pid);
    let peak = baseline;
    const sampler = setInterval(() => (peak = Math.max(peak, rssMiB(server.pid))), 100);
    const t0 = performance.now();
    await typeCommand(
      page,
      `(yes | head -c ${floodMegabytes * 1024 * 1024}) & f=$!; read -r key; echo "$EPOCHREALTIME" > ${JSON.stringify(answer)}; ` +
        `wait $f; echo YES-""DONE`,
    );
    await waitForTerminalText(page, /^y\s*$/m, 60_000);
    await new Promise((r) => setTimeout(r, 3000));
    await page.insertText("k");
    const typedAt = Date.now();
    await page.pressEnter();
    let keyMs = NaN;
    for (let i = 0; i < 600 && Number.isNaN(keyMs); i++) {
      try {
        keyMs = Number(readFileSync(answer, "utf8").trim()) * 1000 - typedAt;
      } catch {
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    await waitForTerminalText(page, /^YES-DONE\s*$/m, 3_600_000);
    const seconds = (performance.now() - t0) / 1000;
    clearInterval(sampler);
    console.log(`yes flood: ${floodMegabytes} MiB in ${seconds.toFixed(1)} s (${(floodMegabytes / seconds).toFixed(1)} MiB/s)`);
    console.log(`  quillet-web RSS grew by ${(peak - baseline).toFixed(1)} MiB (from ${baseline.toFixed(1)} MiB)`);
    console.log(`  a line typed during the flood reached the shell after ${keyMs.toFixed(0)} ms`);
  }
} finally {
  await page.close();
  await server.stop();
  rmSync(home, { recursive: true, force: true });
}
