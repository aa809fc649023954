// The page's terminal tabs. Each tab's id doubles as its PTY session id, and
// the counter only grows so ids and default titles are never reused.
import { useSyncExternalStore } from "react";
import { createStore } from "../lib/createStore";

export interface TabRecord {
  id: string;
  title: string;
  /** Present only for a tab that first runs an AI client. */
  startupCommand?: string;
  /** "chat" for a structured chat (preview); terminal tabs leave it out. */
  kind?: "chat";
}

export interface TabState {
  tabs: TabRecord[];
  activeTabId: string;
}

export interface CreateTabOptions {
  title?: string;
  startupCommand?: string;
  kind?: "chat";
}

export function createTabStore(now: () => number = Date.now) {
  const store = createStore<TabState>({ tabs: [], activeTabId: "" });
  let counter = 0;

  function createTab(options: CreateTabOptions = {}): string {
    counter += 1;
    const id = `session-${counter}-${now()}`;
    const record: TabRecord = { id, title: options.title || `Terminal ${counter}` };
    if (options.startupCommand) record.startupCommand = options.startupCommand;
    if (options.kind) record.kind = options.kind;
    store.set({ tabs: [...store.get().tabs, record], activeTabId: id });
    return id;
  }

  function closeTab(id: string): void {
    const { tabs, activeTabId } = store.get();
    if (!tabs.some((t) => t.id === id)) return;
    const rest = tabs.filter((t) => t.id !== id);
    const active = activeTabId === id ? (rest.at(-1)?.id ?? "") : activeTabId;
    store.set({ tabs: rest, activeTabId: active });
    // The strip is never empty: closing the last tab opens a fresh shell.
    if (rest.length === 0) createTab();
  }

  function switchTab(delta: number): void {
    const { tabs, activeTabId } = store.get();
    if (tabs.length < 2) return;
    const current = Math.max(0, tabs.findIndex((t) => t.id === activeTabId));
    const next = (((current + delta) % tabs.length) + tabs.length) % tabs.length;
    store.set({ tabs, activeTabId: tabs[next].id });
  }

  function setActiveTabId(id: string): void {
    const state = store.get();
    if (state.activeTabId === id) return;
    store.set({ ...state, activeTabId: id });
  }

  return {
    get: store.get,
    subscribe: store.subscribe,
    createTab,
    closeTab,
    switchTab,
    setActiveTabId,
  };
}

export type TabStore = ReturnType<typeof createTabStore>;

/** The one tab list of the page. */
export const tabStore = createTabStore();

export function useTabs(store: TabStore = tabStore): TabState {
  return useSyncExternalStore(store.subscribe, store.get);
}
