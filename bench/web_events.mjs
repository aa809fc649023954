// Drives the browser-shell half of the delivery benchmark: starts bench_events in web mode,
// opens its URL in headless Chromium and passes through what it prints.
//   node bench/web_events.mjs <bench_events> <MB>
import { spawn } from "node:child_process";
import { launchRawChromium } from "./lib/rawChromium.mjs";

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
// Not the test driver: it copies every WebSocket frame to itself, which is not what a user's
// browser does.
const browser = await launchRawChromium();
try {
  await browser.goto(url, "document.readyState === 'complete'");
  await exited;
} finally {
  await browser.close();
}
