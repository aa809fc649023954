import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { LoginDialog } from "./LoginDialog";
import { createAuthStore, type AuthBackend } from "../stores/authStore";

const ADA = { id: "u1", email: "ada@example.com", name: "Ada", email_verified: true, plan_id: 1, created_at: "" };

function setup(overrides: Partial<AuthBackend> = {}) {
  const backend: AuthBackend = {
    IsAuthenticated: vi.fn(async () => false),
    GetCurrentUser: vi.fn(async () => ({ user: ADA, plan: null, storage: null })),
    LoginWithPassword: vi.fn(async () => ADA),
    StartOAuthFlow: vi.fn(() => new Promise<typeof ADA>(() => {})), // waits for the browser forever
    CancelOAuthFlow: vi.fn(async () => {}),
    Logout: vi.fn(async () => {}),
    onOAuthUrl: vi.fn(() => () => {}),
    ...overrides,
  };
  const store = createAuthStore(backend);
  render(<LoginDialog store={store} />);
  act(() => store.openLogin());
  return { backend, store };
}

describe("LoginDialog", () => {
  it("enables Log in only when both fields are filled", () => {
    setup();
    const submit = screen.getByRole("button", { name: "Log in" });
    expect(submit).toBeDisabled();
    fireEvent.change(screen.getByLabelText("Email"), { target: { value: "ada@example.com" } });
    expect(submit).toBeDisabled();
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: "pw" } });
    expect(submit).toBeEnabled();
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
    ["the overlay", () => fireEvent.click(screen.getByTestId("login-overlay"))],
    ["the close button", () => fireEvent.click(screen.getByRole("button", { name: "Close" }))],
  ])("closing with %s cancels a waiting browser sign-in", async (_, close) => {
    const { backend, store } = setup();
    await act(async () => {
      void store.handleOAuth("google");
    });
    expect(screen.getByText("Waiting for your browser…")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Continue with Google" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Continue with Apple" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Logging in..." })).toBeDisabled();
    act(() => close());
    expect(backend.CancelOAuthFlow).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("clicks inside the card keep it open", () => {
    const { backend } = setup();
    fireEvent.click(screen.getByText("Log in to quillet"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(backend.CancelOAuthFlow).not.toHaveBeenCalled();
  });

  it("shows the backend's error text", async () => {
    setup({ LoginWithPassword: vi.fn(async () => Promise.reject(new Error("invalid email or password"))) });
    fireEvent.change(screen.getByLabelText("Email"), { target: { value: "ada@example.com" } });
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: "pw" } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Log in" }));
    });
    expect(screen.getByRole("alert")).toHaveTextContent("invalid email or password");
  });
});
