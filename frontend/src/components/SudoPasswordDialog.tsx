// Asks once for the password an install queue needs for administrator
// rights. The typed text lives only in this dialog's state and is handed to
// onSubmit; nothing here logs it or lets the browser remember it.
import { useState, type FormEvent } from "react";
import * as Dialog from "@radix-ui/react-dialog";
import { Eye, EyeOff, Loader2, Lock } from "lucide-react";
import { platformWords } from "../lib/platformWords";
import { Button } from "./ui/button";
import { Tooltip } from "./ui/tooltip";

export interface SudoPasswordDialogProps {
  error: string;
  loading: boolean;
  onSubmit: (password: string) => void;
  onCancel: () => void;
}

export function SudoPasswordDialog({ error, loading, onSubmit, onCancel }: SudoPasswordDialogProps) {
  const [password, setPassword] = useState("");
  const [visible, setVisible] = useState(false);
  const words = platformWords();
  const canSubmit = password !== "" && !loading;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    e.stopPropagation();
    if (canSubmit) onSubmit(password);
  };

  return (
    <Dialog.Root
      open
      onOpenChange={(open) => {
        if (!open && !loading) onCancel();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/60 backdrop-blur-sm" />
        <Dialog.Content
          data-testid="sudo-dialog"
          className="fixed top-1/2 left-1/2 z-50 w-[24rem] max-w-[calc(100vw-2rem)] -translate-x-1/2 -translate-y-1/2 animate-card-fade-up rounded-xl border border-border bg-popover p-6 text-popover-foreground shadow-2xl"
          onPointerDownOutside={(e) => e.preventDefault()}
          onInteractOutside={(e) => e.preventDefault()}
          onClick={(e) => e.stopPropagation()}
          onKeyDown={(e) => e.stopPropagation()}
          aria-describedby="sudo-dialog-text"
        >
          <form onSubmit={submit} className="flex flex-col items-center text-center" autoComplete="off">
            <div className="mb-4 flex size-12 items-center justify-center rounded-full bg-pink/10 ring-1 ring-pink/30">
              <Lock className="size-5 text-pink" aria-hidden />
            </div>
            <Dialog.Title className="font-display text-lg font-bold">{words.passwordTitle}</Dialog.Title>
            <Dialog.Description id="sudo-dialog-text" className="mt-1.5 text-sm text-muted-foreground">
              {words.passwordText}
            </Dialog.Description>
            <div className="relative mt-5 w-full">
              <input
                type={visible ? "text" : "password"}
                value={password}
                onChange={(e) => setPassword(e.target.value)}
                placeholder="Password"
                aria-label="Password"
                autoFocus
                autoComplete="off"
                autoCorrect="off"
                autoCapitalize="off"
                spellCheck={false}
                data-lpignore="true"
                readOnly={loading}
                className="h-10 w-full rounded-md border border-input bg-background px-3 pr-10 text-sm outline-none placeholder:text-muted-foreground focus-visible:border-pink focus-visible:ring-2 focus-visible:ring-pink/30 read-only:opacity-60"
              />
              <Tooltip content={visible ? "Hide password" : "Show password"} side="top">
                <button
                  type="button"
                  tabIndex={-1}
                  aria-label={visible ? "Hide password" : "Show password"}
                  onClick={() => setVisible((v) => !v)}
                  className="absolute top-1/2 right-2 flex size-7 -translate-y-1/2 cursor-pointer items-center justify-center rounded text-muted-foreground hover:text-foreground"
                >
                  {visible ? <EyeOff className="size-4" aria-hidden /> : <Eye className="size-4" aria-hidden />}
                </button>
              </Tooltip>
            </div>
            <p role={error ? "alert" : undefined} className="mt-2 h-5 w-full text-left text-xs text-destructive">
              {error}
            </p>
            <div className="mt-3 flex w-full gap-2">
              <Button type="button" variant="secondary" className="flex-1" disabled={loading} onClick={onCancel}>
                Cancel
              </Button>
              <Button type="submit" className="flex-1" disabled={!canSubmit}>
                {loading ? (
                  <>
                    <Loader2 className="animate-spin" aria-hidden />
                    Verifying
                  </>
                ) : (
                  "Unlock"
                )}
              </Button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
