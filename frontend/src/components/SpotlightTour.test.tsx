import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SpotlightTour } from "./SpotlightTour";

function placeTarget(name: string, rect: { left: number; top: number; width: number; height: number }) {
  const el = document.createElement("button");
  el.setAttribute("data-nav-item", name);
  el.getBoundingClientRect = () => ({ ...rect, right: rect.left + rect.width, bottom: rect.top + rect.height, x: rect.left, y: rect.top, toJSON() {} }) as DOMRect;
  document.body.appendChild(el);
  return el;
}

describe("SpotlightTour", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    document.querySelectorAll("[data-nav-item]").forEach((el) => el.remove());
  });

  it("walks the three steps with Next, Enter and Got it, measuring each target", async () => {
    placeTarget("protections", { left: 16, top: 240, width: 256, height: 32 });
    placeTarget("skills", { left: 16, top: 200, width: 256, height: 32 });
    placeTarget("new-chat", { left: 16, top: 70, width: 200, height: 36 });
    const done = vi.fn();
    render(<SpotlightTour onDone={done} />);

    expect(screen.queryByTestId("tour-callout")).toBeNull();
    await act(async () => {
      vi.advanceTimersByTime(600);
    });
    const callout = screen.getByTestId("tour-callout");
    expect(callout).toHaveTextContent("Deletion and system protections are always on.");
    // Right of the target: 16 + 256 + 24 = 296, 8 px above its top.
    expect(callout.style.left).toBe("296px");
    expect(callout.style.top).toBe("232px");

    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(screen.queryByTestId("tour-callout")).toBeNull();
    await act(async () => {
      vi.advanceTimersByTime(150);
    });
    expect(screen.getByTestId("tour-callout")).toHaveTextContent("teach it automations");
    expect(screen.getByTestId("tour-callout").style.top).toBe("192px");

    await act(async () => {
      fireEvent.keyDown(window, { key: "Enter" });
    });
    await act(async () => {
      vi.advanceTimersByTime(150);
    });
    expect(screen.getByTestId("tour-callout")).toHaveTextContent("then type /login to connect your accounts.");
    expect(done).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Got it" }));
    expect(done).toHaveBeenCalledTimes(1);
  });

  it("centres the text when a target is missing", async () => {
    render(<SpotlightTour onDone={() => {}} />);
    await act(async () => {
      vi.advanceTimersByTime(600);
    });
    const callout = screen.getByTestId("tour-callout");
    expect(callout.style.left).toBe("");
    expect(callout.parentElement).toHaveClass("items-center", "justify-center");
  });

  it("keeps clicks inside the overlay from reaching the page", async () => {
    const pageClick = vi.fn();
    document.body.addEventListener("click", pageClick);
    render(<SpotlightTour onDone={() => {}} />);
    fireEvent.click(screen.getByTestId("spotlight-tour"));
    document.body.removeEventListener("click", pageClick);
    expect(pageClick).not.toHaveBeenCalled();
  });
});
