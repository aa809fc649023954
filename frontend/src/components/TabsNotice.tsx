// The one notice of a start whose kept tabs did not all come back.
import { X } from "lucide-react";

export interface TabsNoticeProps {
  text: string;
  onDismiss: () => void;
}

export function TabsNotice({ text, onDismiss }: TabsNoticeProps) {
  return (
    <div
      role="status"
      data-testid="tabs-notice"
      className="mx-4 mt-3 flex items-center gap-3 rounded-lg border border-amber-500/40 bg-amber-500/10 px-4 py-2 text-sm lg:mx-6"
    >
      <span className="min-w-0 flex-1">{text}</span>
      <button type="button" aria-label="Dismiss" className="rounded p-1 hover:bg-accent" onClick={onDismiss}>
        <X className="size-4" aria-hidden />
      </button>
    </div>
  );
}
