// The sign-in dialog: two identity providers through the browser, or e-mail and
// password. Escape, a click on the overlay and the close button all close it,
// which also cancels a browser sign-in that is still waiting.
import { useEffect, useState, type FormEvent, type MouseEvent } from "react";
import { Copy, X } from "lucide-react";
import { Button } from "./ui/button";
import { useAuthState, type AuthStore } from "../stores/authStore";

function GoogleMark() {
  return (
    <svg viewBox="0 0 24 24" aria-hidden>
      <path fill="#4285F4" d="M22.56 12.25c0-.78-.07-1.53-.2-2.25H12v4.26h5.92a5.06 5.06 0 0 1-2.2 3.32v2.77h3.57c2.08-1.92 3.27-4.74 3.27-8.1z" />
      <path fill="#34A853" d="M12 23c2.97 0 5.46-.98 7.28-2.66l-3.57-2.77c-.98.66-2.23 1.06-3.71 1.06-2.86 0-5.29-1.93-6.16-4.53H2.18v2.84A11 11 0 0 0 12 23z" />
      <path fill="#FBBC05" d="M5.84 14.09A6.6 6.6 0 0 1 5.49 12c0-.73.13-1.43.35-2.09V7.07H2.18A11 11 0 0 0 1 12c0 1.78.43 3.45 1.18 4.93l3.66-2.84z" />
      <path fill="#EA4335" d="M12 5.38c1.62 0 3.06.56 4.21 1.64l3.15-3.15C17.45 2.09 14.97 1 12 1A11 11 0 0 0 2.18 7.07l3.66 2.84C6.71 7.31 9.14 5.38 12 5.38z" />
    </svg>
  );
}

function AppleMark() {
  return (
    <svg viewBox="0 0 24 24" aria-hidden fill="currentColor">
      <path d="M16.37 12.78c-.02-2.3 1.88-3.4 1.96-3.46-1.07-1.56-2.73-1.78-3.32-1.8-1.41-.14-2.76.83-3.47.83-.72 0-1.82-.81-3-.79-1.54.02-2.96.9-3.75 2.27-1.6 2.78-.41 6.89 1.15 9.14.76 1.1 1.67 2.34 2.86 2.3 1.15-.05 1.58-.74 2.97-.74 1.38 0 1.78.74 2.99.72 1.24-.02 2.02-1.12 2.77-2.23.87-1.28 1.23-2.52 1.25-2.58-.03-.01-2.39-.92-2.41-3.66zM14.1 6.03c.63-.77 1.06-1.83.94-2.9-.91.04-2.02.61-2.67 1.37-.58.67-1.09 1.76-.96 2.8 1.02.08 2.06-.52 2.69-1.27z" />
    </svg>
  );
}

interface FieldProps {
  label: string;
  type: "email" | "password";
  autoComplete: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
}

function Field({ label, onChange, ...input }: FieldProps) {
  return (
    <label className="grid gap-1.5 text-sm font-medium">
      {label}
      <input
        required
        {...input}
        onChange={(e) => onChange(e.target.value)}
        className="h-9 rounded-md border border-sidebar-border bg-background px-3 font-normal outline-none focus-visible:ring-2 focus-visible:ring-ring"
      />
    </label>
  );
}

export function LoginDialog({ store }: { store: AuthStore }) {
  const state = useAuthState(store);
  const [copied, setCopied] = useState(false);
  const open = state.showLoginModal;

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        store.closeLogin();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, store]);

  useEffect(() => setCopied(false), [state.oauthUrl]);

  if (!open) return null;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (state.loginLoading || !state.loginEmail || !state.loginPassword) return;
    void store.handleLogin();
  };
  const copyLink = () => {
    void navigator.clipboard?.writeText(state.oauthUrl).then(() => setCopied(true), () => {});
  };
  const stay = (e: MouseEvent) => e.stopPropagation();

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 backdrop-blur-sm"
      onClick={() => store.closeLogin()}
      data-testid="login-overlay"
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="login-title"
        className="w-[24rem] max-w-[calc(100vw-2rem)] rounded-xl border border-sidebar-border bg-sidebar p-6 text-sidebar-foreground shadow-xl"
        onClick={stay}
        onKeyDown={(e) => e.key !== "Escape" && e.stopPropagation()}
      >
        <div className="mb-5 flex items-center justify-between">
          <h2 id="login-title" className="text-lg font-semibold">Log in to quillet</h2>
          <Button variant="ghost" size="icon" aria-label="Close" onClick={() => store.closeLogin()}>
            <X />
          </Button>
        </div>

        <div className="grid gap-2">
          <Button variant="outline" className="w-full" disabled={state.loginLoading} onClick={() => void store.handleOAuth("google")}>
            <GoogleMark />
            Continue with Google
          </Button>
          <Button variant="outline" className="w-full" disabled={state.loginLoading} onClick={() => void store.handleOAuth("apple")}>
            <AppleMark />
            Continue with Apple
          </Button>
        </div>

        {state.oauthWaiting && (
          <div className="mt-3 rounded-md border border-sidebar-border bg-sidebar-accent p-3 text-sm" role="status">
            <p>Waiting for your browser…</p>
            <p className="mt-1 text-xs text-muted-foreground">
              Finish signing in there. If no browser window opened, copy the link and open it yourself.
            </p>
            <div className="mt-3 flex gap-2">
              <Button variant="outline" size="sm" onClick={() => store.cancelOAuth()}>
                Cancel
              </Button>
              <Button variant="outline" size="sm" disabled={!state.oauthUrl} onClick={copyLink}>
                <Copy />
                {copied ? "Copied" : "Copy link"}
              </Button>
            </div>
          </div>
        )}

        <div className="my-5 flex items-center gap-3 text-xs text-muted-foreground">
          <span className="h-px flex-1 bg-sidebar-border" />
          or
          <span className="h-px flex-1 bg-sidebar-border" />
        </div>

        <form className="grid gap-3" onSubmit={submit}>
          <Field label="Email" type="email" autoComplete="email" placeholder="you@example.com" value={state.loginEmail} onChange={store.setLoginEmail} />
          <Field
            label="Password"
            type="password"
            autoComplete="current-password"
            placeholder="••••••••"
            value={state.loginPassword}
            onChange={store.setLoginPassword}
          />
          {state.loginError && (
            <p className="text-sm text-red-500" role="alert">
              {state.loginError}
            </p>
          )}
          <Button type="submit" className="mt-1 w-full" disabled={state.loginLoading || !state.loginEmail || !state.loginPassword}>
            {state.loginLoading ? "Logging in..." : "Log in"}
          </Button>
        </form>
      </div>
    </div>
  );
}
