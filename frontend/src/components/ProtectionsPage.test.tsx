import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const prefs: Record<string, string> = {};
const saved: [string, string][] = [];
let workspace = "/home/u/quillet";
let guardStatus = "";
const boundaryPlaces = ["/tmp", "/var/tmp", "/dev/null", "the tab's terminal", "~/.claude", "~/.claude.json"];
let boundary: { places: string[] | null; unavailable: string; shortfall: string } = {
  places: boundaryPlaces,
  unavailable: "",
  shortfall: "",
};

vi.mock("../backend/app", () => ({
  GetPreference: async (k: string) => prefs[k] ?? "",
  SavePreference: async (k: string, v: string) => {
    saved.push([k, v]);
  },
  GetSetupWorkspace: async () => workspace,
  GetGuardStatus: async () => guardStatus,
  GetBoundaryInfo: async () => boundary,
  GetHomeDir: async () => "/home/u",
  ListTrashedItems: async () => null,
  RestoreTrashedItem: async () => "",
  LoadSavedTabs: async () => ({ tabs: null, activeId: "", notice: "" }),
  SaveTab: async () => {},
  SaveTabLayout: async () => {},
  ForgetSavedTabs: async () => {
    saved.push(["forget", ""]);
  },
}));

const { ProtectionsPage } = await import("./ProtectionsPage");
const { TooltipProvider } = await import("./ui/tooltip");

async function renderPage(hasTabs = true) {
  const skip = vi.fn();
  const wsOnly = vi.fn();
  await act(async () => {
    render(
      <TooltipProvider>
        <ProtectionsPage hasTabs={hasTabs} onSkipPermissionsChange={skip} onWorkspaceOnlyChange={wsOnly} />
      </TooltipProvider>,
    );
  });
  return { skip, wsOnly };
}

const NOTICE = "Must exit and resume current chats for settings to apply.";

describe("ProtectionsPage", () => {
  it("speaks of the computer's system files, not a Mac's, off macOS", async () => {
    await renderPage();
    expect(screen.getByText("Your computer's system files and settings are off-limits")).toBeTruthy();
    expect(document.body.textContent).not.toMatch(/\bMac\b/);
  });

  afterEach(() => {
    vi.useRealTimers();
    saved.length = 0;
    for (const k of Object.keys(prefs)) delete prefs[k];
    workspace = "/home/u/quillet";
    guardStatus = "";
    boundary = { places: boundaryPlaces, unavailable: "", shortfall: "" };
  });

  const UNAVAILABLE =
    "The workspace boundary cannot be enforced by this system's kernel (the text rules still apply): Landlock is not available: Function not implemented";
  const SHORTFALL = "This system's Landlock (version 2) does not stop emptying a file with truncate outside the allowed places.";
  const LIST = "AI tools may also write to: /tmp, /var/tmp, /dev/null, the tab's terminal, ~/.claude, ~/.claude.json";
  const NEW_SESSIONS =
    "Turning the boundary on or off changes new AI sessions; sessions already running keep what they started with.";

  it.each([
    ["an enforcing kernel", { unavailable: "", shortfall: "" }, [LIST, NEW_SESSIONS], [UNAVAILABLE, SHORTFALL]],
    ["a kernel without Landlock", { unavailable: UNAVAILABLE, shortfall: "" }, [LIST, NEW_SESSIONS, UNAVAILABLE], [SHORTFALL]],
    ["an older Landlock", { unavailable: "", shortfall: SHORTFALL }, [LIST, NEW_SESSIONS, SHORTFALL], [UNAVAILABLE]],
  ])("shows under the boundary switch what it allows on %s", async (_name, status, shown, absent) => {
    boundary = { places: boundaryPlaces, ...status };
    await renderPage();
    const details = screen.getByTestId("boundary-details");
    const lines = Array.from(details.querySelectorAll("p")).map((p) => p.textContent);
    expect(lines).toEqual(shown);
    for (const text of absent) expect(document.body.textContent).not.toContain(text);
    // Right under the switch it describes.
    const row = screen.getByRole("switch", { name: "Workspace boundary" }).closest("div.flex");
    expect(row?.nextElementSibling).toBe(details);
  });

  it("leaves the list out when the backend names no place", async () => {
    boundary = { places: null, unavailable: "", shortfall: "" };
    await renderPage();
    expect(screen.getByTestId("boundary-details").textContent).toBe(NEW_SESSIONS);
  });

  it.each([
    ["", ["AI tools cannot use sudo", "Every program an AI tool runs is watched"], "Watching every program is off"],
    [
      "The guard below the shell is not available on this system: seccomp user notification is not available: Invalid argument",
      ["Watching every program is off", "The guard below the shell is not available on this system: seccomp user notification is not available: Invalid argument"],
      "AI tools cannot use sudo",
    ],
  ])("shows the guard below the shell as the backend reports it (%j)", async (status, shown, absent) => {
    guardStatus = status;
    await renderPage();
    for (const text of shown) expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByText(absent)).toBeNull();
  });

  it.each([
    [{}, false, true],
    [{ skipPermissions: "true", workspaceOnly: "false" }, true, false],
    [{ skipPermissions: "1", workspaceOnly: "no" }, false, true],
  ])("loads %j and writes both values back at once", async (stored, skipOn, wsOn) => {
    Object.assign(prefs, stored);
    const { skip, wsOnly } = await renderPage();
    expect(screen.getByRole("switch", { name: "Skip permissions" })).toHaveAttribute("aria-checked", String(skipOn));
    expect(screen.getByRole("switch", { name: "Workspace boundary" })).toHaveAttribute("aria-checked", String(wsOn));
    expect(saved).toEqual(expect.arrayContaining([["skipPermissions", String(skipOn)], ["workspaceOnly", String(wsOn)]]));
    expect(skip).toHaveBeenLastCalledWith(skipOn);
    expect(wsOnly).toHaveBeenLastCalledWith(wsOn);
  });

  it("saves and hands up a flip, and shows the notice for 2600 ms after the last flip", async () => {
    const { skip } = await renderPage(true);
    vi.useFakeTimers();
    await act(async () => {
      fireEvent.click(screen.getByRole("switch", { name: "Skip permissions" }));
    });
    expect(saved.at(-1)).toEqual(["skipPermissions", "true"]);
    expect(skip).toHaveBeenLastCalledWith(true);
    expect(screen.getByRole("status")).toHaveTextContent(NOTICE);
    await act(async () => {
      vi.advanceTimersByTime(2000);
    });
    await act(async () => {
      fireEvent.click(screen.getByRole("switch", { name: "Workspace boundary" }));
    });
    await act(async () => {
      vi.advanceTimersByTime(2599);
    });
    expect(screen.getByRole("status")).toHaveClass("opacity-100");
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(screen.getByRole("status")).toHaveClass("opacity-0");
  });

  it("restoring tabs is on by default; Forget deletes what is kept; switching off forgets and is saved", async () => {
    await renderPage();
    const restore = screen.getByRole("switch", { name: "Restore tabs when quillet starts" });
    expect(restore).toHaveAttribute("aria-checked", "true");
    saved.length = 0;
    await act(async () => {
      fireEvent.click(screen.getByText("Forget saved tabs"));
    });
    expect(saved).toEqual([["forget", ""]]);
    expect(screen.getByText("Saved tabs forgotten.")).toBeInTheDocument();
    saved.length = 0;
    await act(async () => {
      fireEvent.click(restore);
    });
    expect(saved).toEqual([["restoreTabs", "false"], ["forget", ""]]);
    expect(restore).toHaveAttribute("aria-checked", "false");
    // Not an AI setting: no "exit and resume" notice.
    expect(screen.queryByText(NOTICE)).toBeNull();
  });

  it("shows no notice when no tab is open", async () => {
    await renderPage(false);
    await act(async () => {
      fireEvent.click(screen.getByRole("switch", { name: "Skip permissions" }));
    });
    expect(screen.queryByText(NOTICE)).toBeNull();
  });

  it("tells the user when no workspace is set", async () => {
    workspace = "";
    await renderPage();
    expect(screen.getByText("No workspace set — new chats will start in your home folder")).toBeInTheDocument();
  });
});
