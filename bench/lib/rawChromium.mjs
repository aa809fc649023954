// Headless Chromium driven over the DevTools pipe with only the few commands a benchmark needs.
//
// The end-to-end test driver enables the browser's network instrumentation on every page, which
// copies each WebSocket frame into a protocol event for the driver: during a terminal flood the
// browser and the driver then spend more time on those copies than the page spends drawing. A
// benchmark measures what a user gets, so it talks to the browser directly and never enables
// the Network domain.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { CHROMIUM_FLAGS, CHROMIUM_PATH } from "../../tests/e2e/lib/harness.mjs";

export async function launchRawChromium({ width = 1024, height = 768 } = {}) {
  const profile = mkdtempSync(path.join(tmpdir(), "quillet-bench-chromium-"));
  const child = spawn(
    CHROMIUM_PATH,
    [
      "--headless",
      ...CHROMIUM_FLAGS,
      `--window-size=${width},${height}`,
      `--user-data-dir=${profile}`,
      "--remote-debugging-pipe",
      "about:blank",
    ],
    { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] },
  );
  const toBrowser = child.stdio[3];
  const fromBrowser = child.stdio[4];
  let nextId = 1;
  const waiting = new Map();
  const listeners = new Map();
  let pending = "";
  fromBrowser.setEncoding("utf8");
  fromBrowser.on("data", (chunk) => {
    pending += chunk;
    let end;
    while ((end = pending.indexOf("\0")) >= 0) {
      const message = JSON.parse(pending.slice(0, end));
      pending = pending.slice(end + 1);
      if (message.id === undefined) {
        for (const listener of listeners.get(message.method) ?? []) listener(message.params);
        continue;
      }
      const call = waiting.get(message.id);
      if (!call) continue;
      waiting.delete(message.id);
      if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
      else call.resolve(message.result);
    }
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));

  const send = (method, params = {}, sessionId) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      waiting.set(id, { resolve, reject, method });
      toBrowser.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + "\0");
    });

  const { targetInfos } = await send("Target.getTargets");
  const first = targetInfos.find((t) => t.type === "page");
  if (!first) throw new Error("Chromium opened no page");
  const { sessionId } = await send("Target.attachToTarget", { targetId: first.targetId, flatten: true });
  const page = (method, params) => send(method, params, sessionId);
  await page("Page.enable");
  await page("Runtime.enable");

  return {
    /** Any DevTools command on the page (profilers, tracing). */
    command: page,
    /** Calls `listener(params)` for every event `method` the browser sends. */
    on(method, listener) {
      if (!listeners.has(method)) listeners.set(method, []);
      listeners.get(method).push(listener);
    },
    /** Loads `url` and waits (bounded) until `readyExpression` is true in the page. */
    async goto(url, readyExpression, timeout = 30_000) {
      await page("Page.navigate", { url });
      const deadline = Date.now() + timeout;
      while (!(await this.evaluate(readyExpression).catch(() => false))) {
        if (Date.now() > deadline) throw new Error(`${url} never became ready (${readyExpression})`);
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    /** The value of an expression (awaited when it is a promise), or a thrown error. */
    async evaluate(expression) {
      const { result, exceptionDetails } = await page("Runtime.evaluate", {
        expression,
        awaitPromise: true,
        returnByValue: true,
      });
      if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
      return result.value;
    },
    /** Types text into the focused element, the way an input method commits it. */
    insertText: (text) => page("Input.insertText", { text }),
    async pressEnter() {
      const key = { key: "Enter", code: "Enter", windowsVirtualKeyCode: 13, nativeVirtualKeyCode: 13 };
      await page("Input.dispatchKeyEvent", { type: "keyDown", text: "\r", ...key });
      await page("Input.dispatchKeyEvent", { type: "keyUp", ...key });
    },
    async close() {
      await send("Browser.close").catch(() => {});
      const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
      await exited;
      clearTimeout(timer);
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
