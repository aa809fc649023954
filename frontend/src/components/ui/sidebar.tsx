// Collapsible inset sidebar. On wide windows it slides off-canvas; below
// 768 px it becomes a sheet over the page. Cmd+B (Ctrl+Shift+B on Linux) toggles it.
import {
  createContext,
  forwardRef,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useState,
  type ButtonHTMLAttributes,
  type HTMLAttributes,
  type ReactNode,
} from "react";
import * as Dialog from "@radix-ui/react-dialog";
import { PanelLeft } from "lucide-react";
import { appAction, withShortcut } from "../../lib/shortcuts";
import { cn } from "../../lib/utils";
import { Button } from "./button";
import { Tooltip } from "./tooltip";

const MOBILE_QUERY = "(max-width: 767px)";
export const SIDEBAR_WIDTH = "18rem";

interface SidebarContextValue {
  open: boolean;
  isMobile: boolean;
  openMobile: boolean;
  setOpenMobile: (open: boolean) => void;
  toggleSidebar: () => void;
}

const SidebarContext = createContext<SidebarContextValue | null>(null);

export function useSidebar(): SidebarContextValue {
  const ctx = useContext(SidebarContext);
  if (!ctx) throw new Error("useSidebar must be used inside <SidebarProvider>");
  return ctx;
}

function useIsMobile(): boolean {
  const [mobile, setMobile] = useState(() => window.matchMedia?.(MOBILE_QUERY).matches ?? false);
  useEffect(() => {
    const query = window.matchMedia?.(MOBILE_QUERY);
    if (!query) return;
    const update = () => setMobile(query.matches);
    query.addEventListener("change", update);
    return () => query.removeEventListener("change", update);
  }, []);
  return mobile;
}

export function SidebarProvider({ children, className }: { children: ReactNode; className?: string }) {
  const isMobile = useIsMobile();
  const [open, setOpen] = useState(true);
  const [openMobile, setOpenMobile] = useState(false);
  const toggleSidebar = useCallback(() => {
    if (isMobile) setOpenMobile((o) => !o);
    else setOpen((o) => !o);
  }, [isMobile]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (appAction(e) === "toggle-sidebar") {
        e.preventDefault();
        toggleSidebar();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [toggleSidebar]);

  const value = useMemo(() => ({ open, isMobile, openMobile, setOpenMobile, toggleSidebar }), [open, isMobile, openMobile, toggleSidebar]);
  return (
    <SidebarContext.Provider value={value}>
      <div
        data-sidebar-state={open ? "expanded" : "collapsed"}
        className={cn("group/sidebar-wrapper flex h-svh w-full overflow-hidden bg-sidebar", className)}
      >
        {children}
      </div>
    </SidebarContext.Provider>
  );
}

export function Sidebar({ children, className }: { children: ReactNode; className?: string }) {
  const { open, isMobile, openMobile, setOpenMobile } = useSidebar();
  const body = <div className={cn("flex h-full w-full flex-col text-sidebar-foreground", className)}>{children}</div>;

  if (isMobile) {
    return (
      <Dialog.Root open={openMobile} onOpenChange={setOpenMobile}>
        <Dialog.Portal>
          <Dialog.Overlay className="fixed inset-0 z-40 bg-black/60" />
          <Dialog.Content
            aria-describedby={undefined}
            className="fixed inset-y-0 left-0 z-50 bg-sidebar p-2 shadow-xl"
            style={{ width: SIDEBAR_WIDTH }}
          >
            <Dialog.Title className="sr-only">Sidebar</Dialog.Title>
            {body}
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
    );
  }

  return (
    <div data-state={open ? "expanded" : "collapsed"} className="relative shrink-0 text-sidebar-foreground">
      {/* Reserves the sidebar's room in the row; shrinks to nothing when collapsed. */}
      <div className="h-full transition-[width] duration-200 ease-linear" style={{ width: open ? SIDEBAR_WIDTH : 0 }} />
      <div
        aria-hidden={!open}
        inert={!open}
        className="fixed inset-y-0 z-10 flex p-2 transition-[left] duration-200 ease-linear"
        style={{ width: SIDEBAR_WIDTH, left: open ? 0 : `calc(-1 * ${SIDEBAR_WIDTH})` }}
      >
        {body}
      </div>
    </div>
  );
}

export function SidebarInset({ children, className }: { children: ReactNode; className?: string }) {
  const { open, isMobile } = useSidebar();
  return (
    <main
      className={cn(
        "relative flex min-w-0 flex-1 flex-col overflow-hidden bg-background",
        !isMobile && "m-2 rounded-xl shadow-sm ring-1 ring-sidebar-border",
        !isMobile && open && "ml-0",
        className,
      )}
    >
      {children}
    </main>
  );
}

export function SidebarTrigger({ className }: { className?: string }) {
  const { toggleSidebar } = useSidebar();
  return (
    <Tooltip content={withShortcut("Toggle sidebar", "toggle-sidebar")}>
      <Button variant="ghost" size="icon" className={cn("size-7", className)} onClick={toggleSidebar} aria-label="Toggle sidebar">
        <PanelLeft />
      </Button>
    </Tooltip>
  );
}

export function SidebarHeader({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("flex items-center gap-2 p-2", className)} {...props} />;
}

export function SidebarContent({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("flex min-h-0 flex-1 flex-col gap-2 overflow-auto", className)} {...props} />;
}

export function SidebarFooter({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("flex flex-col gap-2 p-2", className)} {...props} />;
}

export function SidebarGroup({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("relative flex w-full min-w-0 flex-col p-2", className)} {...props} />;
}

export function SidebarMenu({ className, ...props }: HTMLAttributes<HTMLUListElement>) {
  return <ul className={cn("flex w-full min-w-0 flex-col gap-1", className)} {...props} />;
}

export function SidebarMenuItem({ className, ...props }: HTMLAttributes<HTMLLIElement>) {
  return <li className={cn("group/menu-item relative", className)} {...props} />;
}

export interface SidebarMenuButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  isActive?: boolean;
}

export const SidebarMenuButton = forwardRef<HTMLButtonElement, SidebarMenuButtonProps>(function SidebarMenuButton(
  { className, isActive = false, ...props },
  ref,
) {
  return (
    <button
      ref={ref}
      data-active={isActive}
      aria-current={isActive ? "page" : undefined}
      className={cn(
        "flex h-8 w-full cursor-pointer items-center gap-2 overflow-hidden rounded-md px-2 text-left text-sm outline-none",
        "transition-colors hover:bg-sidebar-accent hover:text-sidebar-accent-foreground focus-visible:ring-2 focus-visible:ring-ring",
        "data-[active=true]:bg-sidebar-accent data-[active=true]:font-medium data-[active=true]:text-sidebar-accent-foreground",
        "[&>svg]:size-4 [&>svg]:shrink-0 [&>span]:truncate",
        className,
      )}
      {...props}
    />
  );
});
