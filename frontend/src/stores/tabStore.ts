// The page's terminal tabs. Each tab's id doubles as its PTY session id, and
// the counter only grows so ids and default titles are never reused.
import { useSyncExternalStore } from "react";
import { createStore } from "../lib/createStore";
import type { SavedTab } from "../backend/types";

/** What a tab brought back from the last run shows before its new shell starts. */
export interface RestoredView {
  /** What the terminal showed, as terminal output. */
  screen: string;
  /** When it was kept, in milliseconds since the epoch. */
  savedAt: number;
  /** The folder its shell was in; "" for the workspace. */
  folder: string;
  /** The AI client it had launched, offered for resuming; "" for none. */
  aiTool: string;
  chatSessionId: string;
}

export interface TabRecord {
  id: string;
  title: string;
  /** Present only for a tab that first runs an AI client. */
  startupCommand?: string;
  /** "chat" for a structured chat (preview); terminal tabs leave it out. */
  kind?: "chat";
  /** The AI client the tab launched ("claude", "codex", "opencode"). */
  aiTool?: string;
  /** Present for a tab brought back from the last run. */
  restored?: RestoredView;
}

export interface TabState {
  tabs: TabRecord[];
  activeTabId: string;
}

export interface CreateTabOptions {
  title?: string;
  startupCommand?: string;
  kind?: "chat";
  aiTool?: string;
  restored?: RestoredView;
}

/** A tab as the last run kept it (the backend's record). */
export type KeptTab = SavedTab;

export function createTabStore(now: () => number = Date.now) {
  const store = createStore<TabState>({ tabs: [], activeTabId: "" });
  let counter = 0;

  function makeRecord(options: CreateTabOptions): TabRecord {
    counter += 1;
    const id = `session-${counter}-${now()}`;
    const record: TabRecord = { id, title: options.title || `Terminal ${counter}` };
    if (options.startupCommand) record.startupCommand = options.startupCommand;
    if (options.kind) record.kind = options.kind;
    if (options.aiTool) record.aiTool = options.aiTool;
    if (options.restored) record.restored = options.restored;
    return record;
  }

  function createTab(options: CreateTabOptions = {}): string {
    const record = makeRecord(options);
    store.set({ tabs: [...store.get().tabs, record], activeTabId: record.id });
    return record.id;
  }

  /**
   * Brings back the tabs the last run kept, in their order and under their ids (the kept files
   * are named after them). The counter moves past every kept number, so no id or default title
   * repeats. Plain tabs come back without their start-up command: it ran last time.
   */
  function restoreTabs(kept: KeptTab[], activeId: string): void {
    if (kept.length === 0) return;
    const records = kept.map((t): TabRecord => {
      counter = Math.max(counter, Number(/^session-(\d+)-/.exec(t.id)?.[1] ?? 0));
      const record: TabRecord = {
        id: t.id,
        title: t.title || "Terminal",
        restored: { screen: t.screen, savedAt: t.savedAt, folder: t.folder, aiTool: t.aiTool, chatSessionId: t.chatSessionId },
      };
      if (t.kind === "chat") record.kind = "chat";
      if (t.aiTool) record.aiTool = t.aiTool;
      return record;
    });
    const active = records.some((r) => r.id === activeId) ? activeId : records.at(-1)!.id;
    store.set({ tabs: [...records, ...store.get().tabs.filter((t) => !records.some((r) => r.id === t.id))], activeTabId: active });
  }

  /**
   * Puts a new tab in the place of `id` (a new session under a new id), active when that one
   * was. The old tab's session ends as its view unmounts. Returns the new id, or "" when `id`
   * is not open.
   */
  function replaceTab(id: string, options: CreateTabOptions): string {
    const { tabs, activeTabId } = store.get();
    const index = tabs.findIndex((t) => t.id === id);
    if (index < 0) return "";
    const record = makeRecord(options);
    const next = [...tabs];
    next[index] = record;
    store.set({ tabs: next, activeTabId: activeTabId === id ? record.id : activeTabId });
    return record.id;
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
    restoreTabs,
    replaceTab,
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
