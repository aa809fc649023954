import { readFileSync } from "node:fs";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BundledSkill } from "../backend/types";

const catalogue = JSON.parse(
  readFileSync(`${process.cwd()}/../tests/fixtures/skills_catalogue.json`, "utf8"),
) as BundledSkill[];

// A small machine: commands on the path, files that exist, our command files.
const machine = {
  onPath: new Set<string>(),
  files: new Set<string>(),
  commands: new Map<string, string>(),
  calls: [] as string[],
};
const HEADER = "## User Request\n\n- $ARGUMENTS\n\n## Help Mode\n\n";

vi.mock("../backend/app", () => ({
  GetBundledSkills: async () => catalogue,
  GetHomeDir: async () => "/h",
  CheckCommandExists: async (name: string) => machine.onPath.has(name),
  FileExists: async (path: string) => machine.files.has(path),
  GetCommandContent: async (name: string) => {
    const text = machine.commands.get(name);
    if (text === undefined) throw new Error(`command not found: ${name}`);
    return text;
  },
  RegisterBundledSkill: async (id: string) => {
    machine.calls.push(`register ${id}`);
  },
  ExtractSkills: async () => {
    machine.calls.push("extract");
  },
  UninstallSkill: async (id: string) => {
    machine.calls.push(`uninstall ${id}`);
    machine.onPath.delete("pdfkit");
  },
}));

const { SkillsPage } = await import("./SkillsPage");

async function renderPage(props: Parameters<typeof SkillsPage>[0] = {}) {
  await act(async () => {
    render(<SkillsPage {...props} />);
  });
  // The installed checks run one after another; let them settle.
  await act(async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });
}

const card = (id: string) => screen.getByTestId(`skill-card-${id}`);
const cardIds = () => screen.queryAllByTestId(/^skill-card-/).map((el) => el.dataset.testid!.slice(11));

describe("SkillsPage", () => {
  beforeEach(() => {
    machine.onPath.clear();
    machine.files.clear();
    machine.commands.clear();
    machine.calls.length = 0;
  });
  afterEach(() => vi.useRealTimers());

  it("lists the catalogue with coming-soon cards disabled", async () => {
    await renderPage();
    expect(cardIds()).toHaveLength(7);
    expect(within(card("google-maps")).getByRole("button", { name: "Coming Soon" })).toBeDisabled();
    expect(within(card("google")).getByRole("button", { name: "Install" })).toBeEnabled();
  });

  it("filters by category, chip and search, and says when nothing matches", async () => {
    machine.onPath.add("pdfkit");
    await renderPage();
    fireEvent.click(screen.getByRole("button", { name: "Google" }));
    expect(cardIds()).toEqual(["google", "google-maps"]);
    fireEvent.click(screen.getByRole("button", { name: "All Skills" }));
    fireEvent.change(screen.getByPlaceholderText("Search skills..."), { target: { value: "finance" } });
    expect(cardIds()).toEqual(["market-data", "tax-accounting", "equity-research"]);
    fireEvent.change(screen.getByPlaceholderText("Search skills..."), { target: { value: "" } });
    const installedChip = screen.getByRole("button", { name: "Installed", pressed: false });
    fireEvent.click(installedChip);
    expect(cardIds()).toEqual(["pdf-tools"]);
    fireEvent.click(installedChip);
    expect(cardIds()).toHaveLength(7);
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    fireEvent.change(screen.getByPlaceholderText("Search skills..."), { target: { value: "pdf" } });
    expect(screen.getByText("No skills found")).toBeInTheDocument();
  });

  it("registers an installed skill whose folders are missing while loading", async () => {
    machine.onPath.add("openbb");
    await renderPage();
    expect(machine.calls).toContain("register market-data");
    expect(within(card("market-data")).getByRole("button", { name: /Installed/ })).toBeInTheDocument();
  });

  it("without prerequisites offers Finish setup first and only Delete", async () => {
    machine.onPath.add("pdfkit");
    const onFixDeps = vi.fn();
    await renderPage({ prerequisitesReady: false, onFixDeps });
    expect(within(card("google")).getByRole("button", { name: "Finish setup first" })).toBeDisabled();
    expect(
      screen.getByText("Finish the required tool setup first. Skills depend on those shared prerequisites."),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Finish setup" }));
    expect(onFixDeps).toHaveBeenCalled();
    await userEvent.click(within(card("pdf-tools")).getByRole("button", { name: /Installed/ }));
    expect(screen.queryByRole("menuitem", { name: "Reinstall" })).toBeNull();
    expect(screen.getByRole("menuitem", { name: "Delete" })).toBeInTheDocument();
  });

  it("installs in a new tab and turns Installed once the command appears", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const onRunInNewTab = vi.fn();
    await renderPage({ onRunInNewTab });
    fireEvent.click(within(card("pdf-tools")).getByRole("button", { name: "Install" }));
    await act(async () => {
      for (let i = 0; i < 10; i++) await Promise.resolve();
    });
    expect(machine.calls[0]).toBe("extract");
    expect(onRunInNewTab).toHaveBeenCalledTimes(1);
    expect(onRunInNewTab.mock.calls[0][0]).toMatch(/^bash ~\/\.config\/quillet\/skills\/setup_pdf_tools\.sh \|\| /);
    expect(within(card("pdf-tools")).getByRole("button", { name: "Installing..." })).toBeDisabled();

    machine.onPath.add("pdfkit");
    machine.commands.set("pdf", HEADER);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3000);
    });
    await act(async () => {
      for (let i = 0; i < 40; i++) await Promise.resolve();
    });
    expect(within(card("pdf-tools")).getByRole("button", { name: /Installed/ })).toBeInTheDocument();
  });

  it("shows a failed set-up instead of spinning", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const onRunInNewTab = vi.fn();
    await renderPage({ onRunInNewTab });
    fireEvent.click(within(card("web-reader")).getByRole("button", { name: "Install" }));
    await act(async () => {
      for (let i = 0; i < 10; i++) await Promise.resolve();
    });
    const marker = /skill-setup\/(web-reader-\d+)\.failed/.exec(onRunInNewTab.mock.calls[0][0])![1];
    machine.files.add(`/h/.config/quillet/skill-setup/${marker}.failed`);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3000);
    });
    expect(within(card("web-reader")).getByRole("alert")).toHaveTextContent("Set-up did not finish");
    expect(within(card("web-reader")).getByRole("button", { name: "Install" })).toBeEnabled();
  });

  it("a view opened again after the set-up tab took the screen shows how the set-up ended", async () => {
    const onRunInNewTab = vi.fn();
    await renderPage({ onRunInNewTab });
    fireEvent.click(within(card("market-data")).getByRole("button", { name: "Install" }));
    await act(async () => {
      for (let i = 0; i < 10; i++) await Promise.resolve();
    });
    cleanup(); // the workspace switched to the terminal
    const marker = /skill-setup\/(market-data-\d+)\.failed/.exec(onRunInNewTab.mock.calls[0][0])![1];

    // Still running: the new view keeps waiting for it.
    await renderPage();
    expect(within(card("market-data")).getByRole("button", { name: "Installing..." })).toBeDisabled();
    cleanup();

    machine.files.add(`/h/.config/quillet/skill-setup/${marker}.failed`);
    await renderPage();
    await act(async () => {
      for (let i = 0; i < 20; i++) await Promise.resolve();
    });
    expect(within(card("market-data")).getByRole("alert")).toHaveTextContent("Set-up did not finish");
    expect(within(card("market-data")).getByRole("button", { name: "Install" })).toBeEnabled();
  });

  it("reinstall keeps the trigger reading Installed; delete uninstalls and refreshes", async () => {
    machine.onPath.add("pdfkit");
    const onRunInNewTab = vi.fn();
    await renderPage({ onRunInNewTab });
    await userEvent.click(within(card("pdf-tools")).getByRole("button", { name: /Installed/ }));
    await userEvent.click(screen.getByRole("menuitem", { name: "Reinstall" }));
    await act(async () => {
      for (let i = 0; i < 10; i++) await Promise.resolve();
    });
    expect(onRunInNewTab).toHaveBeenCalledTimes(1);
    expect(within(card("pdf-tools")).getByRole("button", { name: /Installed/ })).toBeInTheDocument();

    await userEvent.click(within(card("pdf-tools")).getByRole("button", { name: /Installed/ }));
    await userEvent.click(screen.getByRole("menuitem", { name: "Delete" }));
    await act(async () => {
      for (let i = 0; i < 40; i++) await Promise.resolve();
    });
    expect(machine.calls).toContain("uninstall pdf-tools");
    // No longer installed; the reinstall started above is still being waited for.
    expect(within(card("pdf-tools")).queryByRole("button", { name: /Installed/ })).toBeNull();
    expect(within(card("pdf-tools")).getByRole("button", { name: "Installing..." })).toBeInTheDocument();
  });
});
