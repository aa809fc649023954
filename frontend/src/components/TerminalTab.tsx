// One terminal tab: binds an xterm widget to one backend PTY session.
//
// Ends of life: the tab is closed (unmount: listeners dropped, session
// closed, widget disposed) or the page goes away. A session that exits on its
// own leaves the tab in place with an exit line.
import { useEffect, useRef, useState } from "react";
import { Terminal } from "@xterm/xterm";
import { FitAddon } from "@xterm/addon-fit";
import { WebLinksAddon } from "@xterm/addon-web-links";
import { SearchAddon } from "@xterm/addon-search";
import { SerializeAddon } from "@xterm/addon-serialize";
import { CloseSession, CreateSession, CreateSessionWithStartup, ResizeSession, WriteToSession } from "../backend/app";
import { off, on } from "../backend/runtime";
import { clampFontSize, DEFAULT_FONT_SIZE, zoomedFontSize } from "../lib/fontZoom";
import { appAction, zoomShortcut } from "../lib/shortcuts";
import { copyText, readClipboardText } from "../lib/clipboard";
import { primarySelection, setPrimarySelection } from "../lib/primarySelection";
import { StartupHold } from "../lib/StartupHold";
import { ScreenKeeper } from "../lib/ScreenKeeper";
import { flattenFullScreen, moveBelowContent, restoredLine, snapshotScreen } from "../lib/screenSnapshot";
import type { RestoredView } from "../stores/tabStore";
import { TerminalFeed, type Output } from "../lib/TerminalFeed";
import { TERMINAL_FOCUS_EVENT } from "../lib/terminalFocus";
import { TERMINAL_FONT_FAMILY, terminalTheme } from "../lib/terminalTheme";
import { cn } from "../lib/utils";
import { TerminalContextMenu, type TerminalMenuPlace } from "./TerminalContextMenu";
import { TerminalFindBar } from "./TerminalFindBar";
import { errorText } from "../lib/errorText";

export interface TerminalTabProps {
  sessionId: string;
  active?: boolean;
  isDark?: boolean;
  workDir?: string;
  startupCommand?: string;
  /** What the tab showed last run: written first, with a dim "Restored" line after it. */
  restored?: RestoredView;
  /** Keeps the screen for the next start; left out, nothing is kept. */
  onKeep?: (screen: string) => void;
  /** Present for a tab that ran an AI client last time: takes its conversation up again. */
  onResume?: () => void;
}

const EXIT_LINE = "\r\n\x1b[90m[process exited]\x1b[0m\r\n";

function openExternal(uri: string): void {
  // No back-reference: the opened page cannot reach this one.
  window.open(uri, "_blank", "noopener,noreferrer");
}

export function TerminalTab({
  sessionId,
  active = true,
  isDark = true,
  workDir = "",
  startupCommand = "",
  restored,
  onKeep,
  onResume,
}: TerminalTabProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const termRef = useRef<Terminal | null>(null);
  const resizeRef = useRef<(() => void) | null>(null);
  const activeRef = useRef(active);
  const isDarkRef = useRef(isDark);
  const [starting, setStarting] = useState(startupCommand.trim() !== "");
  const [ready, setReady] = useState(false);
  const [search, setSearch] = useState<SearchAddon | null>(null);
  const [findOpen, setFindOpen] = useState(false);
  const [menu, setMenu] = useState<TerminalMenuPlace | null>(null);

  const keepRef = useRef(onKeep);

  activeRef.current = active;
  isDarkRef.current = isDark;
  keepRef.current = onKeep;

  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    let disposed = false;
    const cleanups: (() => void)[] = [];

    const term = new Terminal({
      cursorBlink: true,
      fontSize: DEFAULT_FONT_SIZE,
      fontFamily: TERMINAL_FONT_FAMILY,
      lineHeight: 1.2,
      scrollback: 5000,
      theme: terminalTheme(isDarkRef.current),
      // The search add-on's match highlighting (and with it the match count) uses the widget's
      // decoration API, which it still labels proposed.
      allowProposedApi: true,
    });
    const fit = new FitAddon();
    term.loadAddon(fit);
    term.loadAddon(new WebLinksAddon((_event, uri) => openExternal(uri)));
    const searchAddon = new SearchAddon();
    term.loadAddon(searchAddon);
    const serializer = new SerializeAddon();
    term.loadAddon(serializer);
    setSearch(searchAddon);
    term.open(container);
    // The app's keys are the page's alone, never typed into the shell; every other key is the
    // terminal's. Tab and zoom keys are handled on the window; the ones that act on this
    // terminal are handled here.
    term.attachCustomKeyEventHandler((e) => {
      const action = appAction(e);
      if (action === null) return true;
      if (e.type === "keydown") {
        if (action === "find") {
          e.preventDefault();
          setFindOpen(true);
        } else if (action === "copy") {
          e.preventDefault();
          if (term.hasSelection()) void copyText(term.getSelection());
        }
        // "paste" keeps the browser's own action for the key: a paste event the widget takes.
      }
      return false;
    });
    termRef.current = term;

    const selection = term.onSelectionChange(() => {
      if (term.hasSelection()) setPrimarySelection(term.getSelection());
    });
    cleanups.push(() => selection.dispose());

    // A program that reads the mouse (an editor, a pager) gets the middle and right buttons;
    // Shift still reaches the terminal's own actions, as in desktop terminals.
    const mouseIsTerminals = (e: MouseEvent) => term.modes.mouseTrackingMode === "none" || e.shiftKey;
    // A web view that knows the desktop's primary selection pastes it itself, as a paste event
    // in the same turn as the button's release (text selected in any program then arrives);
    // where none came, the page's own selection is pasted instead, so the text arrives once.
    let middlePending = false;
    let nativePaste = false;
    const onMiddleDown = (e: MouseEvent) => {
      if (e.button !== 1 || !mouseIsTerminals(e)) return;
      term.focus();
    };
    const onMiddleUp = (e: MouseEvent) => {
      if (e.button !== 1 || !mouseIsTerminals(e)) return;
      middlePending = true;
      nativePaste = false;
      setTimeout(() => {
        middlePending = false;
        const text = primarySelection();
        if (!nativePaste && text !== "" && !disposed) term.paste(text);
      }, 0);
    };
    const onPaste = () => {
      if (middlePending) nativePaste = true;
    };
    const onContextMenu = (e: MouseEvent) => {
      if (!mouseIsTerminals(e)) return;
      // The widget's own handler would take the keyboard back for the browser's menu, closing ours.
      e.preventDefault();
      e.stopPropagation();
      setMenu({ x: e.clientX, y: e.clientY, canCopy: term.hasSelection() });
    };
    container.addEventListener("mousedown", onMiddleDown, true);
    container.addEventListener("mouseup", onMiddleUp, true);
    container.addEventListener("paste", onPaste, true);
    container.addEventListener("contextmenu", onContextMenu, true);
    cleanups.push(() => {
      container.removeEventListener("mousedown", onMiddleDown, true);
      container.removeEventListener("mouseup", onMiddleUp, true);
      container.removeEventListener("paste", onPaste, true);
      container.removeEventListener("contextmenu", onContextMenu, true);
    });

    const safeFit = () => {
      try {
        fit.fit();
      } catch {
        // A hidden container has no size to fit to; the next activation fits.
      }
    };
    const sendSize = () => {
      ResizeSession(sessionId, term.rows, term.cols).catch(() => {});
    };
    const fitAndSend = () => {
      safeFit();
      sendSize();
    };
    safeFit();

    // Output reaches the widget through one feed, so every write (output, held
    // start-up text, the exit line) keeps its order. A disposed widget never
    // calls back, so the feed settles what is outstanding on unmount; otherwise
    // the shared connection would stall on a lost ack.
    // Every delivery waits for the widget to parse it before it is acknowledged: acknowledging
    // early while the widget's backlog was small once left a long flood's last lines unshown,
    // and the shells keep several deliveries in flight anyway.
    const feed = new TerminalFeed((text, done) => term.write(text, done), 0);
    const write = (data: string) => (disposed ? Promise.resolve() : feed.write(data));
    cleanups.push(() => feed.close());

    // What the tab showed last run comes first, then the line that says where it ends. Modes are
    // left out of what is kept and a full-screen program's screen becomes plain lines, so nothing
    // of the old programs' state reaches the new shell.
    // The new session starts only once they are written, so its output comes after them.
    const restoring = restored
      ? write(restored.screen).then(() => {
          if (disposed) return;
          const buffer = term.buffer?.active;
          return write((buffer ? moveBelowContent(buffer) : "") + restoredLine(restored.savedAt));
        })
      : Promise.resolve();
    const keeper = new ScreenKeeper(() => {
      const keep = keepRef.current;
      if (!keep || disposed) return;
      keep(snapshotScreen((scrollback) => flattenFullScreen(serializer.serialize({ scrollback, excludeModes: true })), term.rows));
    });
    cleanups.push(() => keeper.close());
    const onPageHide = () => keeper.flush();
    window.addEventListener("pagehide", onPageHide);
    cleanups.push(() => window.removeEventListener("pagehide", onPageHide));

    const hold = new StartupHold(startupCommand.trim() !== "", write, (reason) => {
      if (disposed) return;
      setStarting(false);
      if (reason === "quiet") term.focus();
    });

    // Subscribe before the session exists so no output is lost.
    on(`pty:output:${sessionId}`, (piece: Output) => {
      if (typeof piece !== "string" && !(piece instanceof Uint8Array)) return;
      keeper.changed();
      if (hold.offer(piece) || disposed) return;
      return feed.offer(piece);
    });
    on(`pty:exit:${sessionId}`, () => {
      hold.flush();
      keeper.changed();
      return write(EXIT_LINE);
    });

    const input = term.onData((data) => {
      WriteToSession(sessionId, data).catch(() => {});
    });
    cleanups.push(() => input.dispose());

    const onFocusRequest = (e: Event) => {
      if ((e as CustomEvent).detail === sessionId) term.focus();
    };
    window.addEventListener(TERMINAL_FOCUS_EVENT, onFocusRequest);
    cleanups.push(() => window.removeEventListener(TERMINAL_FOCUS_EVENT, onFocusRequest));

    const setFontSize = (size: number) => {
      term.options.fontSize = clampFontSize(size);
      fitAndSend();
    };

    (async () => {
      try {
        await restoring;
        if (disposed) return;
        if (startupCommand.trim() !== "") await CreateSessionWithStartup(sessionId, workDir, startupCommand);
        else await CreateSession(sessionId, workDir);
      } catch (err) {
        if (disposed) return;
        // Without a session the tab stays inert; say why instead of a silent blank.
        hold.flush();
        const text = errorText(err);
        void write(`\x1b[31mCould not start the session: ${text}\x1b[0m\r\n`);
        return;
      }
      if (disposed) return;
      sendSize();

      const observer = new ResizeObserver(() => {
        if (activeRef.current) fitAndSend();
      });
      observer.observe(container);
      cleanups.push(() => observer.disconnect());

      const onWheel = (e: WheelEvent) => {
        if (!(e.metaKey || e.ctrlKey) || e.deltaY === 0) return;
        e.preventDefault();
        setFontSize((term.options.fontSize ?? DEFAULT_FONT_SIZE) + (e.deltaY > 0 ? -1 : 1));
      };
      container.addEventListener("wheel", onWheel, { passive: false, capture: true });
      cleanups.push(() => container.removeEventListener("wheel", onWheel, { capture: true }));

      // Every mounted tab zooms for itself, so all tabs change together.
      const onKey = (e: KeyboardEvent) => {
        const action = zoomShortcut(e);
        if (!action) return;
        e.preventDefault();
        setFontSize(zoomedFontSize(term.options.fontSize ?? DEFAULT_FONT_SIZE, action));
      };
      document.addEventListener("keydown", onKey, true);
      cleanups.push(() => document.removeEventListener("keydown", onKey, true));

      resizeRef.current = fitAndSend;
      setReady(true);
    })();

    return () => {
      disposed = true;
      hold.cancel();
      for (const cleanup of cleanups.reverse()) cleanup();
      off(`pty:output:${sessionId}`);
      off(`pty:exit:${sessionId}`);
      CloseSession(sessionId).catch(() => {});
      resizeRef.current = null;
      termRef.current = null;
      term.dispose();
    };
    // The session is bound once for the life of the tab.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [sessionId]);

  useEffect(() => {
    if (!active || !ready) return;
    const frame = requestAnimationFrame(() => {
      resizeRef.current?.();
      termRef.current?.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [active, ready]);

  useEffect(() => {
    if (ready && termRef.current) termRef.current.options.theme = terminalTheme(isDark);
  }, [isDark, ready]);

  return (
    <div
      className={cn("quillet-terminal absolute inset-0 overflow-hidden bg-terminal-surface", !active && "invisible")}
      data-session-id={sessionId}
      data-testid="terminal-tab"
      aria-hidden={!active}
    >
      <div
        ref={containerRef}
        className="h-full w-full transition-opacity duration-150"
        style={{ opacity: starting ? 0 : 1, paddingRight: 0 }}
      />
      {menu && (
        <TerminalContextMenu
          place={menu}
          onClose={() => setMenu(null)}
          onCopy={() => {
            const term = termRef.current;
            if (term?.hasSelection()) void copyText(term.getSelection());
            term?.focus();
          }}
          onPaste={() => {
            void readClipboardText().then((text) => {
              const term = termRef.current;
              if (text && term) term.paste(text);
              term?.focus();
            });
          }}
        />
      )}
      {findOpen && search && (
        <TerminalFindBar
          search={search}
          onClose={() => {
            setFindOpen(false);
            termRef.current?.focus();
          }}
        />
      )}
      {onResume && !starting && (
        <div className="absolute top-2 right-8 z-10">
          <button
            type="button"
            className="rounded-md border border-border bg-popover px-3 py-1.5 text-sm font-medium shadow-sm hover:bg-accent"
            onClick={onResume}
          >
            Resume conversation
          </button>
        </div>
      )}
      {starting && (
        <div className="pointer-events-none absolute inset-0 flex items-center justify-center">
          <div className="rounded-lg border border-border bg-popover px-4 py-2 text-sm text-muted-foreground shadow-sm">
            Starting session...
          </div>
        </div>
      )}
    </div>
  );
}
