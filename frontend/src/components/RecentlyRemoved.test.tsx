import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { TrashedItem } from "../backend/types";

let trash: TrashedItem[] = [];
const restoreCalls: string[] = [];
let restoreAnswer: (id: string) => Promise<string>;

vi.mock("../backend/app", () => ({
  GetHomeDir: async () => "/home/u",
  ListTrashedItems: async () => (trash.length ? [...trash] : null),
  RestoreTrashedItem: (id: string) => {
    restoreCalls.push(id);
    return restoreAnswer(id);
  },
}));

const { RecentlyRemoved } = await import("./RecentlyRemoved");

function item(id: string, originalPath: string, extra: Partial<TrashedItem> = {}): TrashedItem {
  const name = originalPath ? originalPath.slice(originalPath.lastIndexOf("/") + 1) : id;
  return { id, name, originalPath, removedAt: "2026-12-15T06:00:00", size: 2048, isDir: false, ...extra };
}

async function renderList() {
  await act(async () => {
    render(<RecentlyRemoved workspace="/home/u/quillet" />);
  });
}

describe("RecentlyRemoved", () => {
  beforeEach(() => {
    trash = [];
    restoreCalls.length = 0;
    restoreAnswer = async (id) => {
      const found = trash.find((t) => t.id === id)!;
      trash = trash.filter((t) => t.id !== id);
      return found.originalPath;
    };
  });

  it("says plainly when the Trash is empty", async () => {
    await renderList();
    expect(screen.getByTestId("removed-empty")).toHaveTextContent("Nothing is in the Trash");
  });

  it("groups workspace items first and marks unknown origins", async () => {
    trash = [
      item("build", "/home/u/quillet/build", { isDir: true }),
      item("notes.txt", "/home/u/Documents/notes.txt"),
      item("mystery", ""),
    ];
    await renderList();
    const rows = screen.getAllByTestId("removed-item");
    expect(rows.map((r) => r.getAttribute("data-item-id"))).toEqual(["build", "notes.txt", "mystery"]);
    expect(screen.getByText("From your workspace")).toBeInTheDocument();
    expect(screen.getByText("Elsewhere")).toBeInTheDocument();
    expect(rows[0]).toHaveTextContent("from ~/quillet");
    expect(rows[1]).toHaveTextContent("from ~/Documents");
    expect(rows[2]).toHaveTextContent("Origin unknown — can't be put back automatically");
    expect(within(rows[2]).queryByRole("button")).toBeNull();
  });

  it("puts an item back, says where, and refreshes the list", async () => {
    trash = [item("a1", "/home/u/quillet/report.pdf"), item("a2", "/home/u/quillet/data.csv")];
    await renderList();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Put back report.pdf" }));
    });
    expect(restoreCalls).toEqual(["a1"]);
    expect(screen.getByRole("status")).toHaveTextContent("report.pdf is back in ~/quillet");
    expect(screen.getAllByTestId("removed-item").map((r) => r.getAttribute("data-item-id"))).toEqual(["a2"]);
  });

  it("shows a failed put back as an error and lists the Trash as it now is", async () => {
    trash = [item("gone", "/home/u/quillet/gone.txt")];
    restoreAnswer = async () => {
      trash = [];
      throw new Error("no longer in the Trash: gone.txt");
    };
    await renderList();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Put back gone.txt" }));
    });
    expect(screen.getByRole("alert")).toHaveTextContent("Could not put back gone.txt: no longer in the Trash: gone.txt");
    expect(screen.getByTestId("removed-empty")).toBeInTheDocument();
  });

  it("shows a Trash that cannot be read as an error, not as empty", async () => {
    const app = await import("../backend/app");
    const spy = vi.spyOn(app, "ListTrashedItems").mockRejectedValue(new Error("cannot read the Trash: Permission denied"));
    await renderList();
    expect(screen.getByRole("alert")).toHaveTextContent("Could not read the Trash: cannot read the Trash: Permission denied");
    expect(screen.queryByTestId("removed-empty")).toBeNull();
    spy.mockRestore();
  });
});
