// The page-wide sign-in state: who is signed in, and the sign-in dialog's
// fields, error and progress. Filled once at start-up by checkAuth; afterwards
// it changes only through the dialog and "Log out".
import { useSyncExternalStore } from "react";
import { createStore } from "../lib/createStore";
import type { AuthUser, UserInfo } from "../backend/types";
import * as app from "../backend/app";
import { on } from "../backend/runtime";

export interface AuthState {
  isLoggedIn: boolean;
  authUser: { name: string; email: string } | null;
  showLoginModal: boolean;
  loginEmail: string;
  loginPassword: string;
  loginError: string;
  loginLoading: boolean;
  /** A browser sign-in is waiting; `oauthUrl` is its address once the backend has it. */
  oauthWaiting: boolean;
  oauthUrl: string;
}

export interface AuthBackend {
  IsAuthenticated(): Promise<boolean>;
  GetCurrentUser(): Promise<UserInfo>;
  LoginWithPassword(email: string, password: string): Promise<AuthUser>;
  StartOAuthFlow(provider: string): Promise<AuthUser>;
  CancelOAuthFlow(): Promise<void>;
  Logout(): Promise<void>;
  /** Subscribes to the address of a browser sign-in; returns the cancel function. */
  onOAuthUrl(handler: (url: string) => void): () => void;
}

/** The backend's event carrying a browser sign-in's address. */
export const OAUTH_URL_EVENT = "account:oauth-url";

const INITIAL: AuthState = {
  isLoggedIn: false,
  authUser: null,
  showLoginModal: false,
  loginEmail: "",
  loginPassword: "",
  loginError: "",
  loginLoading: false,
  oauthWaiting: false,
  oauthUrl: "",
};

function displayUser(user: Pick<AuthUser, "name" | "email">) {
  return { name: user.name || user.email, email: user.email };
}

function errorText(err: unknown): string {
  if (err instanceof Error && err.message) return err.message;
  return String(err);
}

export function createAuthStore(backend: AuthBackend) {
  const store = createStore<AuthState>(INITIAL);
  const patch = (next: Partial<AuthState>) => store.set({ ...store.get(), ...next });
  // Each sign-in attempt has a number; the answer of one that was cancelled or
  // replaced no longer changes the dialog.
  let attempt = 0;

  // Subscribed on the first browser sign-in, so creating the store touches no connection.
  let listening = false;
  function listenForOAuthUrl() {
    if (listening) return;
    listening = true;
    backend.onOAuthUrl((url) => {
      if (store.get().oauthWaiting) patch({ oauthUrl: url });
    });
  }

  async function checkAuth(): Promise<void> {
    try {
      if (!(await backend.IsAuthenticated())) return;
      const info = await backend.GetCurrentUser();
      const user = info?.user;
      if (!user) throw new Error("no user in the answer");
      patch({ isLoggedIn: true, authUser: displayUser(user) });
    } catch {
      patch({ isLoggedIn: false, authUser: null });
    }
  }

  function openLogin() {
    patch({ loginEmail: "", loginPassword: "", loginError: "", loginLoading: false, showLoginModal: true, oauthWaiting: false, oauthUrl: "" });
  }

  function closeLogin() {
    const running = store.get().loginLoading;
    patch({ showLoginModal: false });
    if (running) {
      attempt++;
      void backend.CancelOAuthFlow().catch(() => {});
      patch({ loginLoading: false, oauthWaiting: false, oauthUrl: "" });
    }
  }

  async function signIn(call: () => Promise<AuthUser>, viaBrowser: boolean): Promise<void> {
    const mine = ++attempt;
    patch({ loginError: "", loginLoading: true, oauthWaiting: viaBrowser, oauthUrl: "" });
    try {
      const user = await call();
      if (mine !== attempt) return;
      patch({ isLoggedIn: true, authUser: displayUser(user), showLoginModal: false });
    } catch (err) {
      if (mine !== attempt) return;
      patch({ loginError: errorText(err) });
    } finally {
      if (mine === attempt) patch({ loginLoading: false, oauthWaiting: false, oauthUrl: "" });
    }
  }

  function handleLogin(): Promise<void> {
    const { loginEmail, loginPassword } = store.get();
    return signIn(() => backend.LoginWithPassword(loginEmail, loginPassword), false);
  }

  function handleOAuth(provider: string): Promise<void> {
    listenForOAuthUrl();
    return signIn(() => backend.StartOAuthFlow(provider), true);
  }

  /** Ends a waiting browser sign-in but keeps the dialog open. */
  function cancelOAuth() {
    void backend.CancelOAuthFlow().catch(() => {});
  }

  async function handleLogout(): Promise<void> {
    try {
      await backend.Logout();
    } catch {
      // Signing out locally matters more than telling the service.
    }
    patch({ isLoggedIn: false, authUser: null });
  }

  return {
    get: store.get,
    subscribe: store.subscribe,
    setLoginEmail: (loginEmail: string) => patch({ loginEmail }),
    setLoginPassword: (loginPassword: string) => patch({ loginPassword }),
    checkAuth,
    openLogin,
    closeLogin,
    handleLogin,
    handleOAuth,
    cancelOAuth,
    handleLogout,
  };
}

export type AuthStore = ReturnType<typeof createAuthStore>;

export function useAuthState(store: AuthStore): AuthState {
  return useSyncExternalStore(store.subscribe, store.get);
}

/** The one sign-in state of the page. */
export const authStore = createAuthStore({
  IsAuthenticated: () => app.IsAuthenticated(),
  GetCurrentUser: () => app.GetCurrentUser(),
  LoginWithPassword: (email, password) => app.LoginWithPassword(email, password),
  StartOAuthFlow: (provider) => app.StartOAuthFlow(provider),
  CancelOAuthFlow: () => app.CancelOAuthFlow(),
  Logout: () => app.Logout(),
  onOAuthUrl: (handler) => on(OAUTH_URL_EVENT, handler),
});
