// The header bar: sidebar toggle and the tab strip.
import { Plus, SquareTerminal, X } from "lucide-react";
import type { TabRecord } from "../stores/tabStore";
import { withShortcut } from "../lib/shortcuts";
import { cn } from "../lib/utils";
import { Button } from "./ui/button";
import { Separator } from "./ui/separator";
import { SidebarTrigger } from "./ui/sidebar";
import { Tooltip } from "./ui/tooltip";

export interface SiteHeaderProps {
  tabs: TabRecord[];
  activeTabId: string;
  onSelectTab: (id: string) => void;
  onCloseTab: (id: string) => void;
  onNewTab: () => void;
}

export function SiteHeader({ tabs, activeTabId, onSelectTab, onCloseTab, onNewTab }: SiteHeaderProps) {
  const closable = tabs.length > 1;
  return (
    <header className="flex h-12 shrink-0 items-center gap-2 border-b border-border px-3">
      <SidebarTrigger className="-ml-1" />
      <Separator orientation="vertical" className="mx-1 h-4" />
      <div role="tablist" aria-label="Terminal tabs" className="flex min-w-0 flex-1 items-center gap-1 overflow-x-auto [scrollbar-width:none]">
        {tabs.map((tab) => {
          const selected = tab.id === activeTabId;
          return (
            <div
              key={tab.id}
              role="tab"
              tabIndex={0}
              aria-selected={selected}
              data-tab-id={tab.id}
              onClick={() => onSelectTab(tab.id)}
              onKeyDown={(e) => {
                if (e.key === "Enter") onSelectTab(tab.id);
              }}
              className={cn(
                "group flex h-8 shrink-0 cursor-pointer items-center gap-1.5 rounded-md px-2.5 text-sm text-muted-foreground outline-none",
                "transition-colors hover:bg-accent/60 hover:text-foreground focus-visible:ring-2 focus-visible:ring-ring",
                selected && "bg-accent font-medium text-foreground",
              )}
            >
              <SquareTerminal className="size-3 opacity-60" aria-hidden />
              <span className="max-w-[12rem] truncate">{tab.title}</span>
              {closable && (
                <Tooltip content={withShortcut("Close tab", "close-tab")}>
                  <button
                    type="button"
                    aria-label={`Close ${tab.title}`}
                    tabIndex={-1}
                    onClick={(e) => {
                      e.stopPropagation();
                      onCloseTab(tab.id);
                    }}
                    className="ml-0.5 flex size-4 cursor-pointer items-center justify-center rounded-sm opacity-0 transition-opacity group-hover:opacity-100 hover:bg-foreground/10"
                  >
                    <X className="size-3" />
                  </button>
                </Tooltip>
              )}
            </div>
          );
        })}
        <Tooltip content={withShortcut("New tab", "new-tab")}>
          <Button variant="ghost" size="icon" className="size-7 shrink-0" aria-label="New tab" onClick={onNewTab}>
            <Plus />
          </Button>
        </Tooltip>
      </div>
    </header>
  );
}
