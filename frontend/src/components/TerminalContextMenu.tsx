// The small menu a right click opens over a terminal: Copy (the terminal's selection) and Paste
// (the clipboard), each showing its keys.
import { createPortal } from "react-dom";
import { Clipboard, Copy } from "lucide-react";
import { shortcutLabel } from "../lib/shortcuts";
import type { MenuRequest } from "../lib/terminalMouse";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "./ui/dropdown-menu";

/** Where the pointer was, in window coordinates, and whether Copy has anything to copy. */
export type TerminalMenuPlace = MenuRequest;

export interface TerminalContextMenuProps {
  place: TerminalMenuPlace;
  onCopy: () => void;
  onPaste: () => void;
  onClose: () => void;
}

function Keys({ children }: { children: string }) {
  return <span className="ml-auto pl-6 text-xs text-muted-foreground">{children}</span>;
}

export function TerminalContextMenu({ place, onCopy, onPaste, onClose }: TerminalContextMenuProps) {
  return (
    <DropdownMenu open modal={false} onOpenChange={(open) => !open && onClose()}>
      {/* A point-sized anchor under the pointer, so the menu opens where the click was; it lives
          in the body because a transformed ancestor would move a fixed element with it. */}
      {createPortal(
        <DropdownMenuTrigger asChild>
          <span aria-hidden className="pointer-events-none fixed size-0" style={{ left: place.x, top: place.y }} />
        </DropdownMenuTrigger>,
        document.body,
      )}
      <DropdownMenuContent align="start" side="bottom" sideOffset={2} data-testid="terminal-menu" onCloseAutoFocus={(e) => e.preventDefault()}>
        <DropdownMenuItem disabled={!place.canCopy} onSelect={onCopy}>
          <Copy aria-hidden />
          Copy
          <Keys>{shortcutLabel("copy")}</Keys>
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={onPaste}>
          <Clipboard aria-hidden />
          Paste
          <Keys>{shortcutLabel("paste")}</Keys>
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
