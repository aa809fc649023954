// Asks before a tab that still runs a program is closed: closing ends the program (an AI
// session, a build, an install) with its tab. Cancel is the safe answer and takes the focus.
import * as Dialog from "@radix-ui/react-dialog";
import { TriangleAlert } from "lucide-react";
import { Button } from "./ui/button";

export const CLOSE_RUNNING_TAB_QUESTION = "A program is still running in this tab. Close it anyway?";

export interface CloseTabDialogProps {
  onConfirm: () => void;
  onCancel: () => void;
}

export function CloseTabDialog({ onConfirm, onCancel }: CloseTabDialogProps) {
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onCancel()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/60 backdrop-blur-sm" />
        <Dialog.Content
          role="alertdialog"
          data-testid="close-tab-dialog"
          aria-describedby={undefined}
          className="fixed top-1/2 left-1/2 z-50 w-[24rem] max-w-[calc(100vw-2rem)] -translate-x-1/2 -translate-y-1/2 animate-card-fade-up rounded-xl border border-border bg-popover p-6 text-popover-foreground shadow-2xl"
          // Keys typed here answer the question; none reaches the terminal or the page's shortcuts.
          onKeyDown={(e) => e.stopPropagation()}
        >
          <div className="flex flex-col items-center text-center">
            <div className="mb-4 flex size-12 items-center justify-center rounded-full bg-pink/10 ring-1 ring-pink/30">
              <TriangleAlert className="size-5 text-pink" aria-hidden />
            </div>
            <Dialog.Title className="font-display text-base font-bold">{CLOSE_RUNNING_TAB_QUESTION}</Dialog.Title>
            <div className="mt-6 flex w-full gap-2">
              <Dialog.Close asChild>
                <Button variant="secondary" className="flex-1" autoFocus>
                  Cancel
                </Button>
              </Dialog.Close>
              <Button variant="destructive" className="flex-1" onClick={onConfirm}>
                Close Tab
              </Button>
            </div>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
