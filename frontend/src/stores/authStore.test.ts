import { describe, expect, it, vi } from "vitest";
import { createAuthStore, type AuthBackend } from "./authStore";

const ADA = { id: "u1", email: "ada@example.com", name: "Ada", email_verified: true, plan_id: 1, created_at: "" };

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function fakeBackend(overrides: Partial<AuthBackend> = {}) {
  let urlHandler: ((url: string) => void) | undefined;
  const backend = {
    IsAuthenticated: vi.fn(async () => false),
    GetCurrentUser: vi.fn(async () => ({ user: ADA, plan: null, storage: null })),
    LoginWithPassword: vi.fn(async () => ADA),
    StartOAuthFlow: vi.fn(async () => ADA),
    CancelOAuthFlow: vi.fn(async () => {}),
    Logout: vi.fn(async () => {}),
    onOAuthUrl: vi.fn((handler: (url: string) => void) => {
      urlHandler = handler;
      return () => {};
    }),
    ...overrides,
  };
  return { backend, sendUrl: (url: string) => urlHandler?.(url) };
}

describe("authStore.checkAuth", () => {
  it.each([
    ["a name", { ...ADA }, { name: "Ada", email: "ada@example.com" }],
    ["no name: the e-mail stands in", { ...ADA, name: "" }, { name: "ada@example.com", email: "ada@example.com" }],
  ])("signs in with %s", async (_, user, shown) => {
    const { backend } = fakeBackend({
      IsAuthenticated: vi.fn(async () => true),
      GetCurrentUser: vi.fn(async () => ({ user, plan: null, storage: null })),
    });
    const store = createAuthStore(backend);
    await store.checkAuth();
    expect(store.get().isLoggedIn).toBe(true);
    expect(store.get().authUser).toEqual(shown);
  });

  it("does not ask for the user when no token is stored", async () => {
    const { backend } = fakeBackend();
    const store = createAuthStore(backend);
    await store.checkAuth();
    expect(backend.GetCurrentUser).not.toHaveBeenCalled();
    expect(store.get().isLoggedIn).toBe(false);
  });

  it("signs out when the user cannot be read", async () => {
    const { backend } = fakeBackend({
      IsAuthenticated: vi.fn(async () => true),
      GetCurrentUser: vi.fn(async () => Promise.reject(new Error("session expired"))),
    });
    const store = createAuthStore(backend);
    await store.handleLogin(); // signed in first
    expect(store.get().isLoggedIn).toBe(true);
    await store.checkAuth();
    expect(store.get()).toMatchObject({ isLoggedIn: false, authUser: null });
  });
});

describe("authStore sign-in", () => {
  it("password sign-in sends the fields, signs in and closes the dialog", async () => {
    const { backend } = fakeBackend();
    const store = createAuthStore(backend);
    store.openLogin();
    store.setLoginEmail("ada@example.com");
    store.setLoginPassword("pw");
    const pending = store.handleLogin();
    expect(store.get().loginLoading).toBe(true);
    await pending;
    expect(backend.LoginWithPassword).toHaveBeenCalledWith("ada@example.com", "pw");
    expect(store.get()).toMatchObject({ isLoggedIn: true, showLoginModal: false, loginLoading: false, loginError: "" });
  });

  it.each([
    ["an Error's message", new Error("invalid email or password"), "invalid email or password"],
    ["a plain text", "login request failed: timeout", "login request failed: timeout"],
  ])("shows %s as the error and stays open", async (_, rejection, shown) => {
    const { backend } = fakeBackend({ LoginWithPassword: vi.fn(async () => Promise.reject(rejection)) });
    const store = createAuthStore(backend);
    store.openLogin();
    await store.handleLogin();
    expect(store.get()).toMatchObject({ isLoggedIn: false, showLoginModal: true, loginLoading: false, loginError: shown });
  });

  it("openLogin empties what an earlier attempt left", async () => {
    const { backend } = fakeBackend({ LoginWithPassword: vi.fn(async () => Promise.reject(new Error("nope"))) });
    const store = createAuthStore(backend);
    store.openLogin();
    store.setLoginEmail("x@y.z");
    store.setLoginPassword("pw");
    await store.handleLogin();
    store.closeLogin();
    store.openLogin();
    expect(store.get()).toMatchObject({ loginEmail: "", loginPassword: "", loginError: "", loginLoading: false, showLoginModal: true });
  });

  it("closing the dialog during a browser sign-in cancels it, and its late answer changes nothing", async () => {
    const flow = deferred<typeof ADA>();
    const { backend, sendUrl } = fakeBackend({ StartOAuthFlow: vi.fn(() => flow.promise) });
    const store = createAuthStore(backend);
    store.openLogin();
    const pending = store.handleOAuth("google");
    expect(backend.StartOAuthFlow).toHaveBeenCalledWith("google");
    expect(store.get()).toMatchObject({ loginLoading: true, oauthWaiting: true });
    sendUrl("https://accounts.example/authorize?state=s");
    expect(store.get().oauthUrl).toBe("https://accounts.example/authorize?state=s");

    store.closeLogin();
    expect(backend.CancelOAuthFlow).toHaveBeenCalledTimes(1);
    expect(store.get()).toMatchObject({ showLoginModal: false, loginLoading: false, oauthWaiting: false, oauthUrl: "" });

    flow.reject(new Error("sign-in cancelled"));
    await pending;
    expect(store.get()).toMatchObject({ showLoginModal: false, loginError: "", isLoggedIn: false });
  });

  it("closing the dialog when nothing runs cancels nothing", () => {
    const { backend } = fakeBackend();
    const store = createAuthStore(backend);
    store.openLogin();
    store.closeLogin();
    expect(backend.CancelOAuthFlow).not.toHaveBeenCalled();
    expect(store.get().showLoginModal).toBe(false);
  });

  it("a completed browser sign-in signs in", async () => {
    const { backend } = fakeBackend({ StartOAuthFlow: vi.fn(async () => ({ ...ADA, name: "" })) });
    const store = createAuthStore(backend);
    store.openLogin();
    await store.handleOAuth("apple");
    expect(store.get()).toMatchObject({ isLoggedIn: true, authUser: { name: "ada@example.com", email: "ada@example.com" }, showLoginModal: false });
  });
});

describe("authStore.handleLogout", () => {
  it.each([
    ["succeeds", vi.fn(async () => {})],
    ["is rejected", vi.fn(async () => Promise.reject(new Error("offline")))],
  ])("signs out when Logout %s", async (_, Logout) => {
    const { backend } = fakeBackend({ Logout });
    const store = createAuthStore(backend);
    await store.handleLogin();
    await store.handleLogout();
    expect(Logout).toHaveBeenCalled();
    expect(store.get()).toMatchObject({ isLoggedIn: false, authUser: null });
  });
});
