import { describe, expect, it } from "vitest";
import { createTabKeeping, type TabKeepingBackend } from "./tabKeepingStore";
import { createTabStore } from "./tabStore";

function fakeBackend(prefs: Record<string, string> = {}, kept: Awaited<ReturnType<TabKeepingBackend["LoadSavedTabs"]>> = { tabs: null, activeId: "", notice: "" }) {
  const calls: string[] = [];
  const backend: TabKeepingBackend = {
    GetPreference: async (k) => prefs[k] ?? "",
    SavePreference: async (k, v) => {
      prefs[k] = v;
      calls.push(`SavePreference ${k}=${v}`);
    },
    LoadSavedTabs: async () => {
      calls.push("LoadSavedTabs");
      return kept;
    },
    SaveTab: async (id, kind, title, aiTool, launch, chatSessionId, screen) =>
      void calls.push(`SaveTab ${[id, kind, title, aiTool, launch, chatSessionId, screen].join("|")}`),
    SaveTabLayout: async (ids, active) => void calls.push(`SaveTabLayout ${ids.join(",")} active=${active}`),
    ForgetSavedTabs: async () => void calls.push("ForgetSavedTabs"),
  };
  return { backend, calls, prefs };
}

describe("tab keeping", () => {
  it("writes the order only when it changes, and each tab's screen with what it launched", async () => {
    const { backend, calls } = fakeBackend();
    const keeping = createTabKeeping(backend);
    const tabs = createTabStore(() => 5);
    await keeping.restoreInto(tabs);
    expect(calls).toEqual(["LoadSavedTabs"]);
    const stop = keeping.watchLayout(tabs);
    const second = tabs.createTab({ title: "Codex", startupCommand: "codex …", aiTool: "codex" });
    tabs.setActiveTabId(second);
    keeping.keepScreen(tabs.get().tabs[1], "screen");
    stop();
    tabs.createTab();
    expect(calls.slice(1)).toEqual([
      "SaveTabLayout session-1-5 active=session-1-5",
      "SaveTabLayout session-1-5,session-2-5 active=session-2-5",
      "SaveTab session-2-5|terminal|Codex|codex|codex …||screen",
    ]);
  });

  it("switching off forgets what is kept and stops keeping; switching on writes the order again", async () => {
    const { backend, calls, prefs } = fakeBackend();
    const keeping = createTabKeeping(backend);
    const tabs = createTabStore(() => 5);
    await keeping.restoreInto(tabs);
    keeping.watchLayout(tabs);
    calls.length = 0;
    await keeping.setOn(false);
    expect(prefs.restoreTabs).toBe("false");
    keeping.keepScreen(tabs.get().tabs[0], "secret-free screen");
    tabs.createTab();
    expect(calls).toEqual(["SavePreference restoreTabs=false", "ForgetSavedTabs"]);
    calls.length = 0;
    await keeping.setOn(true, tabs);
    expect(calls).toEqual(["SavePreference restoreTabs=true", "SaveTabLayout session-1-5,session-2-5 active=session-2-5"]);
  });

  it("restores kept tabs under their ids and moves the counter past them", async () => {
    const tab = (id: string) => ({ id, kind: "terminal", title: "", folder: "", aiTool: "", launch: "", chatSessionId: "", screen: "s", savedAt: 1 });
    const { backend } = fakeBackend({}, { tabs: [tab("session-3-9"), tab("session-12-9")], activeId: "gone", notice: "" });
    const keeping = createTabKeeping(backend);
    const tabs = createTabStore(() => 5);
    await keeping.restoreInto(tabs);
    expect(tabs.get().tabs.map((t) => t.id)).toEqual(["session-3-9", "session-12-9"]);
    expect(tabs.get().activeTabId).toBe("session-12-9");
    expect(tabs.createTab()).toBe("session-13-5");
  });
});
