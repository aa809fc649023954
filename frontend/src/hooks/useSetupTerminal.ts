// The read-mostly terminal view of a running installer: font size 13, the
// dark palette whatever the page's theme (installer output is written for
// dark terminals), fitted to its card, its size passed to the installer's
// PTY. Ends of life: the owning screen unmounts (widget disposed with its size
// watch and input listener). The widget's code loads when the view first opens;
// what is written meanwhile waits for it.
import { useCallback, useEffect, useRef } from "react";
import { ResizeSetup } from "../backend/app";
import { createTerminalWidget, resizeAddon, type TerminalWidgetHandle } from "../lib/createTerminalWidget";
import { DARK_TERMINAL_THEME } from "../lib/terminalTheme";
import { errorText } from "../lib/errorText";

const SETUP_FONT_SIZE = 13;

export interface SetupTerminal {
  /** Attach to the element the widget should fill. */
  containerRef: (el: HTMLDivElement | null) => void;
  /**
   * Shows installer output; a promise to wait for when the widget is behind (return it from the
   * output event's handler, so a flooding installer is slowed instead of the page's memory growing).
   */
  write(data: string): Promise<void> | undefined;
  clear(): void;
  /** Creates the widget as soon as its code is in and its container is mounted; writes wait for it. */
  ensureOpen(): void;
}

/**
 * @param onInput receives what the user types; it decides where it goes
 *   (the current installer, or nowhere when none runs).
 * @param lazy when set, the widget is created only by ensureOpen().
 */
export function useSetupTerminal(onInput: (data: string) => void, lazy = false): SetupTerminal {
  const widgetRef = useRef<TerminalWidgetHandle | null>(null);
  const elRef = useRef<HTMLDivElement | null>(null);
  // What is written before there is a widget to wait for (no container yet, or not wanted yet).
  const pending = useRef<string[]>([]);
  const wanted = useRef(!lazy);
  const inputRef = useRef(onInput);
  inputRef.current = onInput;

  const open = useCallback(() => {
    const el = elRef.current;
    if (!el) return;
    if (widgetRef.current) {
      widgetRef.current.retry();
      return;
    }
    const widget = createTerminalWidget(el, {
      fontSize: SETUP_FONT_SIZE,
      theme: DARK_TERMINAL_THEME,
      // Installer output lands as it comes, in step with clear(); it waits for the widget only
      // once a flood has put the widget far behind.
      joinOutput: false,
      onInput: (data) => inputRef.current(data),
      onOpen: () => {
        const fitAndSend = () => {
          const term = widget.term;
          if (term && widget.fit()) ResizeSetup(term.rows, term.cols).catch(() => {});
        };
        fitAndSend();
        widget.load(resizeAddon(el, fitAndSend));
      },
      onLoadFailed: (err) => {
        // The output stays queued; say why the view is empty where the output would be.
        el.textContent = `The terminal view could not load: ${errorText(err)}`;
      },
    });
    widgetRef.current = widget;
    for (const piece of pending.current) void widget.offer(piece);
    pending.current = [];
  }, []);

  const containerRef = useCallback(
    (el: HTMLDivElement | null) => {
      elRef.current = el;
      if (el && wanted.current) open();
    },
    [open],
  );

  useEffect(
    () => () => {
      widgetRef.current?.dispose();
      widgetRef.current = null;
    },
    [],
  );

  return {
    containerRef,
    write: useCallback((data: string) => {
      const widget = widgetRef.current;
      if (widget) return widget.offer(data);
      pending.current.push(data);
      return undefined;
    }, []),
    clear: useCallback(() => {
      pending.current = [];
      widgetRef.current?.reset();
    }, []),
    ensureOpen: useCallback(() => {
      wanted.current = true;
      open();
    }, [open]),
  };
}
