// "Recently removed": what the guardrails (or anything else) moved to the Trash, with Put back.
import { useCallback, useEffect, useRef, useState } from "react";
import { File, Folder, Loader2, RefreshCw, Undo2 } from "lucide-react";
import { GetHomeDir, ListTrashedItems, RestoreTrashedItem, type TrashedItem } from "../backend/app";
import { displayFolder, formatRemovedAt, formatSize, isInsideFolder } from "../lib/trashFormat";
import { cn } from "../lib/utils";
import { Button } from "./ui/button";
import { errorText } from "../lib/errorText";

/** Rows shown before "Show all": a long Trash should not push the page out of reach. */
const FIRST_ROWS = 30;

/** Window event asking the list to scroll itself into view (the sidebar's "Recently removed"). */
export const SHOW_REMOVED_EVENT = "protections:show-removed";
let showRequested = false;

/** Asks the list to come into view now, or as soon as it mounts. */
export function requestShowRemoved(): void {
  showRequested = true;
  window.dispatchEvent(new CustomEvent(SHOW_REMOVED_EVENT));
}

type Outcome = { kind: "restored"; text: string } | { kind: "error"; text: string };

export function RecentlyRemoved({ workspace }: { workspace: string }) {
  const [items, setItems] = useState<TrashedItem[] | null>(null);
  const [home, setHome] = useState("");
  const [loadError, setLoadError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [busyId, setBusyId] = useState<string | null>(null);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [showAll, setShowAll] = useState(false);
  const sectionRef = useRef<HTMLElement>(null);
  const live = useRef(true);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const list = await ListTrashedItems();
      if (!live.current) return;
      setItems(list ?? []);
      setLoadError(null);
    } catch (err) {
      if (!live.current) return;
      setLoadError(errorText(err));
    } finally {
      if (live.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    live.current = true;
    void load();
    GetHomeDir().then((h) => live.current && setHome(h ?? ""), () => {});
    const show = () => {
      showRequested = false;
      sectionRef.current?.scrollIntoView({ behavior: "smooth", block: "start" });
      void load();
    };
    if (showRequested) requestAnimationFrame(show);
    window.addEventListener(SHOW_REMOVED_EVENT, show);
    return () => {
      live.current = false;
      window.removeEventListener(SHOW_REMOVED_EVENT, show);
    };
  }, [load]);

  const putBack = async (item: TrashedItem) => {
    setBusyId(item.id);
    setOutcome(null);
    try {
      const place = await RestoreTrashedItem(item.id);
      if (!live.current) return;
      setOutcome({ kind: "restored", text: `${item.name} is back in ${displayFolder(place, home)}` });
    } catch (err) {
      if (!live.current) return;
      setOutcome({ kind: "error", text: `Could not put back ${item.name}: ${errorText(err)}` });
    } finally {
      if (live.current) setBusyId(null);
    }
    // Either way the Trash may have changed (a vanished item, another restore): show it as it is.
    await load();
  };

  const all = items ?? [];
  const shown = showAll ? all : all.slice(0, FIRST_ROWS);
  const fromWorkspace = shown.filter((i) => isInsideFolder(i.originalPath, workspace));
  const elsewhere = shown.filter((i) => !isInsideFolder(i.originalPath, workspace));

  return (
    <section ref={sectionRef} id="recently-removed" className="flex scroll-mt-6 flex-col gap-2" data-testid="recently-removed">
      <div className="flex items-center justify-between">
        <h2 className="text-sm font-semibold text-muted-foreground">Recently Removed</h2>
        <Button variant="ghost" size="sm" onClick={() => void load()} disabled={loading} aria-label="Refresh the list">
          <RefreshCw className={cn(loading && "animate-spin")} />
          Refresh
        </Button>
      </div>

      {outcome && (
        <div
          role={outcome.kind === "error" ? "alert" : "status"}
          className={cn(
            "rounded-lg border px-4 py-2 text-sm",
            outcome.kind === "error" ? "border-destructive/40 text-destructive" : "border-emerald-500/40 text-emerald-600 dark:text-emerald-400",
          )}
        >
          {outcome.text}
        </div>
      )}

      {loadError ? (
        <div role="alert" className="rounded-lg border border-destructive/40 px-4 py-3 text-sm text-destructive">
          Could not read the Trash: {loadError}
        </div>
      ) : items === null ? (
        <div className="flex items-center gap-2 px-1 py-3 text-sm text-muted-foreground">
          <Loader2 className="size-4 animate-spin" aria-hidden /> Looking in the Trash…
        </div>
      ) : all.length === 0 ? (
        <div className="rounded-lg border border-dashed border-border px-4 py-6 text-center text-sm text-muted-foreground" data-testid="removed-empty">
          Nothing is in the Trash. Files you or an AI remove will show up here, ready to be put back.
        </div>
      ) : (
        <>
          {fromWorkspace.length > 0 && <Group title="From your workspace" items={fromWorkspace} home={home} busyId={busyId} onPutBack={putBack} />}
          {elsewhere.length > 0 && (
            <Group title={fromWorkspace.length > 0 ? "Elsewhere" : ""} items={elsewhere} home={home} busyId={busyId} onPutBack={putBack} />
          )}
          {all.length > shown.length && (
            <Button variant="ghost" size="sm" className="self-start" onClick={() => setShowAll(true)}>
              Show all {all.length} items
            </Button>
          )}
        </>
      )}
    </section>
  );
}

function Group({ title, items, home, busyId, onPutBack }: {
  title: string;
  items: TrashedItem[];
  home: string;
  busyId: string | null;
  onPutBack: (item: TrashedItem) => void;
}) {
  return (
    <div className="flex flex-col gap-1.5">
      {title && <div className="px-1 text-xs font-medium text-muted-foreground">{title}</div>}
      <ul className="flex flex-col divide-y divide-border overflow-hidden rounded-lg border border-border bg-card">
        {items.map((item) => (
          <Row key={item.id} item={item} home={home} busy={busyId === item.id} disabled={busyId !== null} onPutBack={onPutBack} />
        ))}
      </ul>
    </div>
  );
}

function Row({ item, home, busy, disabled, onPutBack }: {
  item: TrashedItem;
  home: string;
  busy: boolean;
  disabled: boolean;
  onPutBack: (item: TrashedItem) => void;
}) {
  const Icon = item.isDir ? Folder : File;
  const known = item.originalPath !== "";
  return (
    <li className="flex items-center gap-3 px-4 py-2.5" data-testid="removed-item" data-item-id={item.id}>
      <Icon className="size-5 shrink-0 text-pink-muted" aria-hidden />
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-medium" title={item.name}>{item.name}</div>
        <div className="truncate text-xs text-muted-foreground" title={known ? item.originalPath : undefined}>
          {known ? `from ${displayFolder(item.originalPath, home)}` : "Origin unknown — can't be put back automatically"}
          {" · "}
          {formatRemovedAt(item.removedAt)}
          {" · "}
          {formatSize(item.size)}
        </div>
      </div>
      {known && (
        <Button variant="outline" size="sm" disabled={disabled} onClick={() => onPutBack(item)} aria-label={`Put back ${item.name}`}>
          {busy ? <Loader2 className="animate-spin" /> : <Undo2 />}
          {busy ? "Putting back…" : "Put back"}
        </Button>
      )}
    </li>
  );
}
