// Keeping the tabs for the next start: whether the user wants it ("restoreTabs", on unless
// "false"), bringing the last run's tabs back, and writing the order of the tabs as it changes.
// Each tab keeps its own screen (TerminalTab); this store says whether it should.
import { useSyncExternalStore } from "react";
import { createStore } from "../lib/createStore";
import { ForgetSavedTabs, GetPreference, LoadSavedTabs, SavePreference, SaveTab, SaveTabLayout } from "../backend/app";
import type { RestoredTabs } from "../backend/types";
import type { TabRecord, TabStore } from "./tabStore";

export interface TabKeepingState {
  /** Whether tabs are kept and restored. */
  on: boolean;
  /** What the start could not bring back, shown once; "" for nothing. */
  notice: string;
}

export interface TabKeepingBackend {
  GetPreference(key: string): Promise<string>;
  SavePreference(key: string, value: string): Promise<void>;
  LoadSavedTabs(): Promise<RestoredTabs>;
  SaveTab(id: string, kind: string, title: string, aiTool: string, launch: string, chatSessionId: string, screen: string): Promise<void>;
  SaveTabLayout(ids: string[], activeId: string): Promise<void>;
  ForgetSavedTabs(): Promise<void>;
}

export const RESTORE_PREFERENCE = "restoreTabs";

export function createTabKeeping(backend: TabKeepingBackend) {
  const store = createStore<TabKeepingState>({ on: true, notice: "" });
  let lastLayout = "";

  async function load(): Promise<void> {
    const value = await backend.GetPreference(RESTORE_PREFERENCE).catch(() => "");
    store.set({ ...store.get(), on: value !== "false" });
  }

  /**
   * Brings back what the last run kept (when on), then opens a fresh tab if none came back.
   * The order is written only from here on, so the kept files survive until the tabs are back.
   */
  async function restoreInto(tabs: TabStore): Promise<void> {
    await load();
    if (store.get().on) {
      try {
        const kept = await backend.LoadSavedTabs();
        tabs.restoreTabs(kept.tabs ?? [], kept.activeId);
        if (kept.notice) store.set({ ...store.get(), notice: kept.notice });
      } catch (err) {
        store.set({ ...store.get(), notice: `Your saved tabs could not be read: ${(err as Error).message}` });
      }
    }
    if (tabs.get().tabs.length === 0) tabs.createTab();
  }

  /** Writes the order and the active tab now and whenever they change; returns the stop. */
  function watchLayout(tabs: TabStore): () => void {
    const write = () => {
      if (!store.get().on) return;
      const { tabs: list, activeTabId } = tabs.get();
      const ids = list.map((t) => t.id);
      const layout = JSON.stringify([ids, activeTabId]);
      if (layout === lastLayout) return;
      lastLayout = layout;
      backend.SaveTabLayout(ids, activeTabId).catch(() => {
        lastLayout = "";
      });
    };
    write();
    return tabs.subscribe(write);
  }

  /**
   * Keeps one tab's screen (a chat tab's: its conversation, and the assistant's id for it) and
   * what the backend adds: its shell's folder.
   */
  function keepScreen(tab: TabRecord, screen: string, chatSessionId = tab.restored?.chatSessionId ?? ""): void {
    if (!store.get().on) return;
    const kind = tab.kind === "chat" ? "chat" : "terminal";
    const aiTool = tab.aiTool ?? "";
    backend.SaveTab(tab.id, kind, tab.title, aiTool, tab.startupCommand ?? "", chatSessionId, screen).catch(() => {});
  }

  /**
   * Turning keeping off also deletes what is kept: nothing of the tabs stays on disk while the
   * user has said no. Turning it on writes the order at once.
   */
  async function setOn(on: boolean, tabs?: TabStore): Promise<void> {
    store.set({ ...store.get(), on });
    await backend.SavePreference(RESTORE_PREFERENCE, on ? "true" : "false");
    lastLayout = "";
    if (!on) await backend.ForgetSavedTabs();
    else if (tabs) {
      const { tabs: list, activeTabId } = tabs.get();
      await backend.SaveTabLayout(list.map((t) => t.id), activeTabId);
    }
  }

  async function forget(): Promise<void> {
    lastLayout = "";
    await backend.ForgetSavedTabs();
  }

  return {
    get: store.get,
    subscribe: store.subscribe,
    load,
    restoreInto,
    watchLayout,
    keepScreen,
    setOn,
    forget,
    dismissNotice() {
      store.set({ ...store.get(), notice: "" });
    },
  };
}

export type TabKeeping = ReturnType<typeof createTabKeeping>;

/** The page's one keeper. */
export const tabKeeping = createTabKeeping({ GetPreference, SavePreference, LoadSavedTabs, SaveTab, SaveTabLayout, ForgetSavedTabs });

export function useTabKeeping(keeping: TabKeeping = tabKeeping): TabKeepingState {
  return useSyncExternalStore(keeping.subscribe, keeping.get);
}
