import { describe, expect, it } from "vitest";
import { createTabStore } from "./tabStore";

function storeAt(time = 1700000000000) {
  return createTabStore(() => time);
}

describe("tabStore", () => {
  it("names tabs by a counter that is never reused and activates each new tab", () => {
    const store = storeAt();
    const a = store.createTab();
    const b = store.createTab({ title: "Claude", startupCommand: "claude" });
    store.closeTab(b);
    const c = store.createTab();
    expect([a, b, c]).toEqual(["session-1-1700000000000", "session-2-1700000000000", "session-3-1700000000000"]);
    expect(store.get().tabs).toEqual([
      { id: a, title: "Terminal 1" },
      { id: c, title: "Terminal 3" },
    ]);
    expect(store.get().activeTabId).toBe(c);
  });

  it("keeps the start-up command only for tabs that have one", () => {
    const store = storeAt();
    store.createTab({ title: "Codex", startupCommand: "codex resume" });
    store.createTab({ startupCommand: "" });
    expect(store.get().tabs.map((t) => "startupCommand" in t)).toEqual([true, false]);
    expect(store.get().tabs[0]).toMatchObject({ title: "Codex", startupCommand: "codex resume" });
  });

  it.each([
    ["closing the active tab activates the last remaining one", 0, 0, [1, 2], 2],
    ["closing the active last tab activates the new last one", 2, 2, [0, 1], 1],
    ["closing another tab keeps the active one", 2, 0, [1, 2], 2],
  ])("%s", (_name, active, closed, remaining, expectedActive) => {
    const store = storeAt();
    const ids = [store.createTab(), store.createTab(), store.createTab()];
    store.setActiveTabId(ids[active]);
    store.closeTab(ids[closed]);
    expect(store.get().tabs.map((t) => t.id)).toEqual(remaining.map((i) => ids[i]));
    expect(store.get().activeTabId).toBe(ids[expectedActive]);
  });

  it("replaces the only tab with a fresh plain one with the next number", () => {
    const store = storeAt(5);
    const only = store.createTab({ title: "Claude", startupCommand: "x" });
    store.closeTab(only);
    expect(store.get().tabs).toEqual([{ id: "session-2-5", title: "Terminal 2" }]);
    expect(store.get().activeTabId).toBe("session-2-5");
  });

  it("ignores closing an unknown id", () => {
    const store = storeAt();
    const a = store.createTab();
    const before = store.get();
    store.closeTab("session-99-1");
    expect(store.get()).toBe(before);
    expect(store.get().activeTabId).toBe(a);
  });

  it.each([
    // [tab count, active index, delta, expected index]
    [3, 0, -1, 2],
    [3, 2, 1, 0],
    [3, 1, 1, 2],
    [3, 1, -1, 0],
    [2, 0, 1, 1],
    [4, 3, -5, 2],
  ])("switchTab with %i tabs from %i by %i lands on %i", (count, from, delta, to) => {
    const store = storeAt();
    const ids = Array.from({ length: count }, () => store.createTab());
    store.setActiveTabId(ids[from]);
    store.switchTab(delta);
    expect(store.get().activeTabId).toBe(ids[to]);
  });

  it("switchTab with a single tab does nothing", () => {
    const store = storeAt();
    const only = store.createTab();
    const before = store.get();
    store.switchTab(1);
    expect(store.get()).toBe(before);
    expect(store.get().activeTabId).toBe(only);
  });

  it("notifies subscribers on every change", () => {
    const store = storeAt();
    let calls = 0;
    const stop = store.subscribe(() => calls++);
    const a = store.createTab();
    store.createTab();
    store.setActiveTabId(a);
    store.switchTab(1);
    stop();
    store.createTab();
    expect(calls).toBe(4);
  });
});
