// Helpers for driving the first-run wizard.

export async function stepIs(page, step, timeout = 15_000) {
  await page.locator(`[data-testid="onboarding"][data-step="${step}"]`).waitFor({ timeout });
}

/** Waits for the dependency screen to reach a state ("ready", "installing", "done", "error"). */
export async function waitForState(page, state, timeout = 15_000) {
  await page.locator(`[data-testid="dependency-screen"][data-state="${state}"]`).waitFor({ timeout });
}

/** Reads the terms to their end, as the gate asks, and accepts them. */
export async function throughTerms(page) {
  const accept = page.getByRole("button", { name: "I Accept" });
  if (await accept.isDisabled()) {
    await page.getByTestId("terms-box").evaluate((box) => {
      box.scrollTop = box.scrollHeight;
      box.dispatchEvent(new Event("scroll"));
    });
  }
  await accept.click();
}

/** Steps through the highlight tour shown after the wizard. */
export async function throughTour(page) {
  for (const label of ["Next", "Next", "Got it"]) {
    const button = page.getByRole("button", { name: label, exact: true });
    await button.waitFor({ timeout: 15_000 });
    await button.click();
  }
  await page.getByRole("button", { name: "Got it", exact: true }).waitFor({ state: "detached" });
}

/** Collects everything the page writes to its console; returns a reader of the text so far. */
export function startWatchingConsole(page) {
  const lines = [];
  page.on("console", (msg) => lines.push(msg.text()));
  return () => lines.join("\n");
}
