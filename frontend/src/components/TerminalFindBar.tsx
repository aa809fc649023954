// The find bar over a terminal: searches the scrollback with the widget's search add-on.
// Enter finds the next match, Shift+Enter the previous one, Escape closes and hands the keyboard
// back to the terminal.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { CaseSensitive, ChevronDown, ChevronUp, X } from "lucide-react";
import type { ISearchOptions, SearchAddon } from "@xterm/addon-search";
import { cn } from "../lib/utils";

/** Match colours that read on both terminal themes. */
const DECORATIONS: ISearchOptions["decorations"] = {
  matchBackground: "#FF6BA055",
  matchOverviewRuler: "#FF6BA0",
  activeMatchBackground: "#FF6BA0",
  activeMatchBorder: "#FFFFFF",
  activeMatchColorOverviewRuler: "#FFFFFF",
};

export interface TerminalFindBarProps {
  search: SearchAddon;
  onClose: () => void;
}

/** "3 of 12", "No matches", or nothing before the first search. */
export function matchCountText(query: string, index: number, count: number): string {
  if (query === "") return "";
  if (count <= 0) return "No matches";
  return index >= 0 ? `${index + 1} of ${count}` : `${count} matches`;
}

export function TerminalFindBar({ search, onClose }: TerminalFindBarProps) {
  const [query, setQuery] = useState("");
  const [caseSensitive, setCaseSensitive] = useState(false);
  const [result, setResult] = useState({ index: -1, count: 0 });
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    inputRef.current?.focus();
    inputRef.current?.select();
    const sub = search.onDidChangeResults(({ resultIndex, resultCount }) => setResult({ index: resultIndex, count: resultCount }));
    return () => {
      sub.dispose();
      search.clearDecorations();
    };
  }, [search]);

  const options = (incremental: boolean): ISearchOptions => ({ caseSensitive, incremental, decorations: DECORATIONS });
  // A search that throws must not take the page down with it; the bar says so instead.
  const [failed, setFailed] = useState(false);
  const run = (find: () => void) => {
    try {
      find();
      setFailed(false);
    } catch {
      setFailed(true);
    }
  };

  useEffect(() => {
    if (query === "") {
      search.clearDecorations();
      setResult({ index: -1, count: 0 });
      return;
    }
    run(() => search.findNext(query, options(true)));
    // A new query or case setting searches again from where the last match was.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [query, caseSensitive, search]);

  const next = () => query && run(() => search.findNext(query, options(false)));
  const previous = () => query && run(() => search.findPrevious(query, options(false)));

  return (
    <div
      role="search"
      aria-label="Find in terminal"
      data-testid="terminal-find"
      className="absolute top-2 right-3 z-20 flex items-center gap-1 rounded-lg border border-border bg-popover p-1 pl-2 shadow-lg"
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          onClose();
        } else if (e.key === "Enter") {
          e.preventDefault();
          if (e.shiftKey) previous();
          else next();
        }
      }}
    >
      <input
        ref={inputRef}
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        placeholder="Find"
        aria-label="Find text"
        spellCheck={false}
        autoComplete="off"
        className="h-7 w-48 bg-transparent text-sm outline-none placeholder:text-muted-foreground"
      />
      <span className="min-w-16 text-right text-xs text-muted-foreground tabular-nums" aria-live="polite" data-testid="terminal-find-count">
        {failed ? "Search failed" : matchCountText(query, result.index, result.count)}
      </span>
      <BarButton label="Match case" pressed={caseSensitive} onClick={() => setCaseSensitive((v) => !v)}>
        <CaseSensitive />
      </BarButton>
      <BarButton label="Previous match" onClick={previous}>
        <ChevronUp />
      </BarButton>
      <BarButton label="Next match" onClick={next}>
        <ChevronDown />
      </BarButton>
      <BarButton label="Close find" onClick={onClose}>
        <X />
      </BarButton>
    </div>
  );
}

function BarButton({ label, pressed, onClick, children }: { label: string; pressed?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      aria-pressed={pressed}
      onClick={onClick}
      className={cn(
        "inline-flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-accent hover:text-accent-foreground [&_svg]:size-4",
        pressed && "bg-accent text-foreground",
      )}
    >
      {children}
    </button>
  );
}
