// The icon, title and line that open a wizard step.
import type { ReactNode } from "react";
import type { LucideIcon } from "lucide-react";
import { cn } from "../../lib/utils";

export function StepHeading({ icon: Icon, title, children, compact = false }: {
  icon: LucideIcon;
  title: string;
  children: ReactNode;
  /** Smaller, for steps whose content needs the height. */
  compact?: boolean;
}) {
  return (
    <div className={cn("flex max-w-xl flex-col items-center text-center", compact ? "gap-2" : "gap-3")}>
      <div className={cn("flex items-center justify-center rounded-2xl bg-pink/10 ring-1 ring-pink/25", compact ? "size-12" : "size-14")}>
        <Icon className={cn("text-pink", compact ? "size-6" : "size-7")} aria-hidden />
      </div>
      <h1 className={cn("font-extrabold tracking-tight", compact ? "text-2xl" : "text-3xl")}>{title}</h1>
      <p className={cn("text-muted-foreground", compact && "text-sm")}>{children}</p>
    </div>
  );
}
