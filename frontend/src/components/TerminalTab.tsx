// One terminal tab: binds a terminal widget to one backend PTY session.
//
// Ends of life: the tab is closed (unmount: subscriptions cancelled, session
// closed, widget disposed) or the page goes away. A session that exits on its
// own leaves the tab in place with an exit line. A widget whose code cannot
// load leaves the tab in place saying so, and no session is started.
import { useEffect, useRef, useState } from "react";
import type { SearchAddon } from "@xterm/addon-search";
import type { Terminal } from "@xterm/xterm";
import { CloseSession, CreateSession, CreateSessionWithStartup, ResizeSession, WriteToSession } from "../backend/app";
import { on } from "../backend/runtime";
import { DEFAULT_FONT_SIZE, zoomAddon } from "../lib/fontZoom";
import { appAction } from "../lib/shortcuts";
import { copyText, readClipboardText } from "../lib/clipboard";
import { StartupHold } from "../lib/StartupHold";
import { ScreenKeeper } from "../lib/ScreenKeeper";
import { flattenFullScreen, moveBelowContent, restoredLine, snapshotScreen } from "../lib/screenSnapshot";
import type { RestoredView } from "../stores/tabStore";
import type { Output } from "../lib/TerminalFeed";
import { createTerminalWidget, resizeAddon, type TerminalWidgetHandle } from "../lib/createTerminalWidget";
import { focusAddon } from "../lib/terminalFocus";
import { mouseAddon } from "../lib/terminalMouse";
import { terminalTheme } from "../lib/terminalTheme";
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
  const widgetRef = useRef<TerminalWidgetHandle | null>(null);
  const resizeRef = useRef<(() => void) | null>(null);
  const activeRef = useRef(active);
  const isDarkRef = useRef(isDark);
  const [starting, setStarting] = useState(startupCommand.trim() !== "");
  const [ready, setReady] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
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

    // The app's keys are the page's alone, never typed into the shell; every other key is the
    // terminal's. Tab and zoom keys are handled on the window; the ones that act on this
    // terminal are handled here.
    const takeAppKeys = (term: Terminal) =>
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

    const widget = createTerminalWidget(container, {
      fontSize: DEFAULT_FONT_SIZE,
      theme: terminalTheme(isDarkRef.current),
      search: true,
      serialize: true,
      // Every delivery waits for the widget to parse it before it is acknowledged: acknowledging
      // early while the widget's backlog was small once left a long flood's last lines unshown,
      // and the shells keep several deliveries in flight anyway.
      backlogLimit: 0,
      onInput: (data) => {
        WriteToSession(sessionId, data).catch(() => {});
      },
      onOpen: (term) => {
        takeAppKeys(term);
        setSearch(widget.search);
        widget.fit();
        void startSession();
      },
      onLoadFailed: (err) => {
        if (disposed) return;
        setStarting(false);
        setLoadError(errorText(err));
      },
    });
    widgetRef.current = widget;
    widget.load(focusAddon(sessionId));
    widget.load(mouseAddon(container, setMenu));

    const sendSize = () => {
      const term = widget.term;
      if (term) ResizeSession(sessionId, term.rows, term.cols).catch(() => {});
    };
    const fitAndSend = () => {
      widget.fit();
      sendSize();
    };

    // Output reaches the widget through one feed, so every write (output, held
    // start-up text, the exit line) keeps its order.
    const write = (data: string) => (disposed ? Promise.resolve() : widget.write(data));

    // What the tab showed last run comes first, then the line that says where it ends. Modes are
    // left out of what is kept and a full-screen program's screen becomes plain lines, so nothing
    // of the old programs' state reaches the new shell.
    // The new session starts only once they are written, so its output comes after them.
    const restoring = restored
      ? write(restored.screen).then(() => {
          if (disposed) return;
          const buffer = widget.term?.buffer?.active;
          return write((buffer ? moveBelowContent(buffer) : "") + restoredLine(restored.savedAt));
        })
      : Promise.resolve();
    const keeper = new ScreenKeeper(() => {
      const keep = keepRef.current;
      const { term, serializer } = widget;
      if (!keep || disposed || !term || !serializer) return;
      keep(snapshotScreen((scrollback) => flattenFullScreen(serializer.serialize({ scrollback, excludeModes: true })), term.rows));
    });
    cleanups.push(() => keeper.close());
    const onPageHide = () => keeper.flush();
    window.addEventListener("pagehide", onPageHide);
    cleanups.push(() => window.removeEventListener("pagehide", onPageHide));

    const hold = new StartupHold(startupCommand.trim() !== "", write, (reason) => {
      if (disposed) return;
      setStarting(false);
      if (reason === "quiet") widget.term?.focus();
    });

    // Subscribe before the session exists so no output is lost; the widget's code may still be
    // on its way, and output waits for it.
    const subscriptions = [
      on(`pty:output:${sessionId}`, (piece: Output) => {
        if (typeof piece !== "string" && !(piece instanceof Uint8Array)) return;
        keeper.changed();
        if (hold.offer(piece) || disposed) return;
        return widget.offer(piece);
      }),
      on(`pty:exit:${sessionId}`, () => {
        hold.flush();
        keeper.changed();
        return write(EXIT_LINE);
      }),
    ];

    // Once the widget is open: its size is known, and the session may start.
    const startSession = async () => {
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
      widget.load(
        resizeAddon(container, () => {
          if (activeRef.current) fitAndSend();
        }),
      );
      widget.load(zoomAddon(container, fitAndSend));
      resizeRef.current = fitAndSend;
      setReady(true);
    };

    return () => {
      disposed = true;
      hold.cancel();
      for (const cleanup of cleanups.reverse()) cleanup();
      for (const cancel of subscriptions) cancel();
      CloseSession(sessionId).catch(() => {});
      resizeRef.current = null;
      widgetRef.current = null;
      widget.dispose();
    };
    // The session is bound once for the life of the tab.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [sessionId]);

  useEffect(() => {
    if (!active || !ready) return;
    const frame = requestAnimationFrame(() => {
      resizeRef.current?.();
      widgetRef.current?.term?.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [active, ready]);

  useEffect(() => {
    const term = widgetRef.current?.term;
    if (ready && term) term.options.theme = terminalTheme(isDark);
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
            const term = widgetRef.current?.term;
            if (term?.hasSelection()) void copyText(term.getSelection());
            term?.focus();
          }}
          onPaste={() => {
            void readClipboardText().then((text) => {
              const term = widgetRef.current?.term;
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
            widgetRef.current?.term?.focus();
          }}
        />
      )}
      {loadError !== null && (
        <div role="alert" className="absolute inset-0 p-6 text-sm text-destructive">
          The terminal could not load: {loadError}. Restart quillet to try again.
        </div>
      )}
      {onResume && !starting && loadError === null && (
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
