// A tab flooded with output stays usable: while `yes` pours lines into the
// terminal (the backend holding the child back at its watermark), a line typed
// into the tab still reaches the shell, the flood's end shows up whole, and text
// of every kind arrives intact afterwards.
import assert from "node:assert/strict";
import { readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { runScenario, screenshot } from "./lib/harness.mjs";
import { completedHome, terminalRows, typeCommand, waitForTerminalText } from "./lib/workspace.mjs";

const { home } = completedHome();
const answerFile = path.join(home, "answer.txt");
// Generous: the machine running the tests may be busy; the figure itself is the benchmark's.
const KEY_BOUND_MS = 60_000;

try {
  await runScenario(
    "terminal flood",
    async ({ page, server, pageErrors }) => {
      await page.goto(server.url);
      await page.locator('[role="tab"]').first().waitFor({ timeout: 20_000 });
      await typeCommand(page, "echo ready");
      await waitForTerminalText(page, /^ready\s*$/m);

      // The flood runs beside a `read` that waits for the typed line; the time limit only
      // keeps a broken run from flooding forever.
      await typeCommand(
        page,
        `timeout 300 yes FLOOD-LINE & f=$!; read -r key; printf '%s' "$key" > ${JSON.stringify(answerFile)}; ` +
          `kill $f; wait $f 2>/dev/null; echo "GOT-[$key]"`,
      );
      await waitForTerminalText(page, /^FLOOD-LINE\s*$/m);
      // Let the flood run long enough to fill every buffer between the child and the widget.
      await page.waitForTimeout(2000);
      const stillFlooding = (await terminalRows(page)).filter((row) => row.startsWith("FLOOD-LINE")).length;
      assert.ok(stillFlooding > 0, "the flood had stopped before the key was typed");

      await page.keyboard.type("typed-during-flood");
      await page.keyboard.press("Enter");
      // The flood may stop mid-line, so the answer need not start a row.
      await waitForTerminalText(page, /GOT-\[typed-during-flood\]/, KEY_BOUND_MS);
      assert.equal(readFileSync(answerFile, "utf8"), "typed-during-flood");

      // The tab still answers once the flood is over.
      await typeCommand(page, 'echo after-""flood');
      await waitForTerminalText(page, /^after-flood\s*$/m);
      // Text survives the trip whole: characters of several bytes, colours, and a byte that is
      // not UTF-8, which shows as the replacement character.
      await typeCommand(page, "printf 'caf\\xc3\\xa9 \\xe2\\x82\\xac \\033[1mbold\\033[0m \\xff|end\\n'");
      await waitForTerminalText(page, /^café € bold \uFFFD\|end\s*$/m);
      await screenshot(page, "terminal-flood");
      assert.deepEqual(pageErrors, []);
    },
    { home, env: { SHELL: "/bin/bash" } },
  );
} finally {
  rmSync(home, { recursive: true, force: true });
}
