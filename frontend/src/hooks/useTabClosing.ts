// Closing a tab, by key, button or menu: a tab whose shell still runs a program (an AI session,
// a build) is closed only once the user confirms, as desktop terminals do; an idle prompt or an
// ended session closes at once.
import { useCallback, useRef, useState } from "react";
import { SessionHasRunningProgram } from "../backend/app";
import { requestTerminalFocus } from "../lib/terminalFocus";
import { tabStore, type TabStore } from "../stores/tabStore";

export interface TabClosing {
  /** Closes the tab, or asks first when a program runs in it. */
  requestClose: (id: string) => void;
  /** The tab waiting for an answer, "" when none. */
  pendingId: string;
  confirm: () => void;
  cancel: () => void;
}

export function useTabClosing(store: TabStore = tabStore, runsProgram: (id: string) => Promise<boolean> = SessionHasRunningProgram): TabClosing {
  const [pendingId, setPendingId] = useState("");
  // One question at a time: a second request while one is asked or checked is ignored.
  const busy = useRef(false);

  const requestClose = useCallback(
    (id: string) => {
      if (busy.current) return;
      busy.current = true;
      runsProgram(id)
        // A backend that cannot answer is no proof that nothing runs: ask.
        .catch(() => true)
        .then((running) => {
          if (running && store.get().tabs.some((t) => t.id === id)) {
            setPendingId(id);
            return;
          }
          busy.current = false;
          store.closeTab(id);
        });
    },
    [store, runsProgram],
  );

  const finish = useCallback(
    (close: boolean) => {
      busy.current = false;
      if (close && pendingId) store.closeTab(pendingId);
      setPendingId("");
      // The keyboard goes back to the terminal the user is looking at.
      const active = store.get().activeTabId;
      if (active) setTimeout(() => requestTerminalFocus(active), 0);
    },
    [store, pendingId],
  );

  return { requestClose, pendingId, confirm: () => finish(true), cancel: () => finish(false) };
}
