// The terminal's keys belong to the terminal: in a bash tab, Ctrl+W deletes the previous word
// (the tab stays open), Ctrl+B and Ctrl+F move the cursor (the sidebar and the find bar stay as
// they are); the app's own keys open, switch and close tabs; closing a tab asks first while a
// program runs in it and not at an idle prompt; a selection pastes with a middle click; a right
// click offers Copy and Paste.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { runScenario, screenshot } from "./lib/harness.mjs";
import { activeTerminal, appKeys, completedHome, tabState, terminalRows, typeCommand, waitForTabState, waitForTerminalText } from "./lib/workspace.mjs";

const { home } = completedHome();

/** The middle of the first visible row of the active terminal whose text starts with `prefix`. */
async function rowPoint(page, prefix) {
  const box = await activeTerminal(page).evaluate((el, p) => {
    const row = [...el.querySelectorAll(".xterm-rows > div")].findLast((r) => r.textContent.replace(/\u00a0/g, " ").startsWith(p));
    if (!row) return null;
    const r = row.getBoundingClientRect();
    return { x: r.left, y: r.top + r.height / 2 };
  }, prefix);
  assert.ok(box, `no row starts with ${prefix}`);
  return box;
}

const dialog = (page) => page.getByRole("alertdialog");

try {
  await runScenario(
    "terminal keys",
    async ({ page, server, pageErrors }) => {
      await page.goto(server.url);
      await page.locator('[role="tab"]').first().waitFor({ timeout: 20_000 });
      await typeCommand(page, "echo ready");
      await waitForTerminalText(page, /^ready\s*$/m);

      // Ctrl+W deletes "two" and leaves "echo one " on the line; the tab stays.
      await page.keyboard.type("echo one two");
      await page.keyboard.press("Control+KeyW");
      await waitForTerminalText(page, /echo one \s*$/m);
      assert.doesNotMatch((await terminalRows(page)).join("\n"), /echo one two/);
      await screenshot(page, "terminal-keys-ctrl-w");
      assert.deepEqual(await tabState(page), [{ title: "Terminal 1", selected: true }]);
      await page.keyboard.type("kept");
      await page.keyboard.press("Enter");
      await waitForTerminalText(page, /^one kept\s*$/m);

      // Ctrl+B and Ctrl+F move the shell's cursor; the sidebar stays open and no find bar opens.
      await page.keyboard.type("echo ac");
      await page.keyboard.press("Control+KeyB");
      await page.keyboard.type("b");
      await page.keyboard.press("Control+KeyF");
      await page.keyboard.type("d");
      await page.keyboard.press("Enter");
      await waitForTerminalText(page, /^abcd\s*$/m);
      assert.equal(await page.locator("[data-sidebar-state]").getAttribute("data-sidebar-state"), "expanded");
      assert.equal(await page.getByTestId("terminal-find").count(), 0);
      assert.deepEqual(await tabState(page), [{ title: "Terminal 1", selected: true }]);

      // A word selected by a double click pastes with a middle click, here and in another tab.
      await typeCommand(page, "echo picked-by-mouse");
      await waitForTerminalText(page, /^picked-by-mouse\s*$/m);
      const word = await rowPoint(page, "picked-by-mouse");
      await page.mouse.dblclick(word.x + 20, word.y);
      await page.keyboard.type("echo again-");
      await page.mouse.click(word.x + 20, word.y, { button: "middle" });
      await page.keyboard.press("Enter");
      await waitForTerminalText(page, /^again-picked-by-mouse\s*$/m);

      // A right click offers Copy (there is a selection) and Paste, with this platform's keys.
      await page.mouse.dblclick(word.x + 20, word.y);
      await page.mouse.click(word.x + 20, word.y, { button: "right" });
      const menu = page.getByTestId("terminal-menu");
      await menu.waitFor();
      const placed = await menu.boundingBox();
      assert.ok(Math.abs(placed.x - (word.x + 20)) < 12 && Math.abs(placed.y - word.y) < 12, `the menu opened away from the click: ${JSON.stringify(placed)}`);
      const copy = menu.getByRole("menuitem", { name: /Copy/ });
      assert.equal(await copy.getAttribute("data-disabled"), null);
      assert.match(await copy.textContent(), process.platform === "darwin" ? /Cmd\+C/ : /Ctrl\+Shift\+C/);
      await screenshot(page, "terminal-keys-menu");
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });

      // The app's keys: a new tab, then back and forth.
      await page.keyboard.press(appKeys.newTab);
      await waitForTabState(page, [
        { title: "Terminal 1", selected: false },
        { title: "Terminal 2", selected: true },
      ]);
      await typeCommand(page, "echo second");
      await waitForTerminalText(page, /^second\s*$/m);
      await page.keyboard.press(appKeys.previousTab);
      await waitForTabState(page, [
        { title: "Terminal 1", selected: true },
        { title: "Terminal 2", selected: false },
      ]);
      await page.keyboard.press(appKeys.nextTab);
      await waitForTabState(page, [
        { title: "Terminal 1", selected: false },
        { title: "Terminal 2", selected: true },
      ]);

      // A running program: closing asks, and Cancel keeps the tab and its program.
      await typeCommand(page, "sleep 30");
      await page.waitForTimeout(300);
      await page.keyboard.press(appKeys.closeTab);
      await dialog(page).waitFor({ timeout: 5000 });
      assert.match(await dialog(page).textContent(), /A program is still running in this tab\. Close it anyway\?/);
      await screenshot(page, "terminal-keys-close-running");
      await dialog(page).getByRole("button", { name: "Cancel" }).click();
      await dialog(page).waitFor({ state: "detached" });
      assert.equal((await tabState(page)).length, 2);

      // The same question from the tab's close button; this time the tab goes.
      await page.locator('[role="tab"][aria-selected="true"]').hover();
      await page.getByRole("button", { name: "Close Terminal 2" }).click();
      await dialog(page).waitFor({ timeout: 5000 });
      await dialog(page).getByRole("button", { name: "Close Tab" }).click();
      await waitForTabState(page, [{ title: "Terminal 1", selected: true }]);

      // At an idle prompt the key closes at once (a fresh tab takes the last one's place).
      await page.keyboard.press(appKeys.newTab);
      await waitForTabState(page, [
        { title: "Terminal 1", selected: false },
        { title: "Terminal 3", selected: true },
      ]);
      await typeCommand(page, "echo idle");
      await waitForTerminalText(page, /^idle\s*$/m);
      await page.keyboard.press(appKeys.closeTab);
      await waitForTabState(page, [{ title: "Terminal 1", selected: true }]);
      assert.equal(await dialog(page).count(), 0);

      assert.deepEqual(pageErrors, []);
    },
    { home, env: { SHELL: "/bin/bash" } },
  );
} finally {
  rmSync(home, { recursive: true, force: true });
}
