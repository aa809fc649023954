// End-to-end terminal throughput: `cat` of a large file in a tab of
// quillet-web until the terminal widget in Chromium has processed it, beside
// the same widget in the same browser writing the same bytes generated inside
// the page. Prints the ratio of the two, plus the memory of quillet-web and of
// the browser tab during the flood.
//
// Run: QUILLET_WEB=build/quillet-web node bench/terminal_throughput.bench.mjs [megabytes]
import { writeFileSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { launchBrowser, sourceDir, startServer } from "../tests/e2e/lib/harness.mjs";
import { completedHome, typeCommand, waitForTerminalText } from "../tests/e2e/lib/workspace.mjs";

const megabytes = Number(process.argv[2] ?? 32);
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

const { home } = completedHome();
const file = path.join(home, "flood.txt");
writeFileSync(file, LINE.repeat(lineCount));

const server = await startServer({ home, env: { SHELL: "/bin/bash" } });
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.locator('[role="tab"]').first().waitFor({ timeout: 20_000 });
  await typeCommand(page, "echo ready");
  await waitForTerminalText(page, /^ready\s*$/m);

  // 1. Through the backend: shell → PTY → quillet-web → WebSocket → widget.
  let peakServer = 0;
  let peakTab = 0;
  const sampler = setInterval(async () => {
    peakServer = Math.max(peakServer, rssMiB(server.pid));
    const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0).catch(() => 0);
    peakTab = Math.max(peakTab, heap / (1024 * 1024));
  }, 200);
  const t0 = performance.now();
  await typeCommand(page, `cat ${JSON.stringify(file)}; echo FLOOD-""DONE`);
  await waitForTerminalText(page, /^FLOOD-DONE\s*$/m, 600_000);
  const backendSeconds = (performance.now() - t0) / 1000;
  clearInterval(sampler);

  // 2. The same widget in the same browser, bytes made inside the page.
  await page.addScriptTag({ path: path.join(sourceDir, "frontend/node_modules/@xterm/xterm/lib/xterm.js") });
  const pageSeconds = await page.evaluate(
    async ({ line, count }) => {
      const host = document.createElement("div");
      host.style.cssText = "position:fixed;left:0;top:0;width:900px;height:600px;";
      document.body.appendChild(host);
      const term = new window.Terminal({ scrollback: 5000, fontSize: 14, lineHeight: 1.2 });
      term.open(host);
      // Same piece size the backend tends to deliver.
      const chunk = line.replace("\n", "\r\n").repeat(Math.max(1, Math.floor(65536 / line.length)));
      const pieces = Math.ceil(count / Math.floor(65536 / line.length));
      const start = performance.now();
      await new Promise((resolve) => {
        for (let i = 0; i < pieces; i++) term.write(chunk, i === pieces - 1 ? resolve : undefined);
      });
      const seconds = (performance.now() - start) / 1000;
      term.dispose();
      host.remove();
      return seconds;
    },
    { line: LINE, count: lineCount },
  );

  const mb = bytes / (1024 * 1024);
  console.log(`terminal flood: ${mb.toFixed(1)} MiB`);
  console.log(`  through quillet-web: ${backendSeconds.toFixed(2)} s  (${(mb / backendSeconds).toFixed(1)} MiB/s)`);
  console.log(`  widget alone in page: ${pageSeconds.toFixed(2)} s  (${(mb / pageSeconds).toFixed(1)} MiB/s)`);
  console.log(`  ratio backend/page throughput: ${(pageSeconds / backendSeconds).toFixed(2)}`);
  console.log(`  peak quillet-web RSS: ${peakServer.toFixed(1)} MiB; peak tab JS heap: ${peakTab.toFixed(1)} MiB`);
} finally {
  await browser.close();
  await server.stop();
  rmSync(home, { recursive: true, force: true });
}
