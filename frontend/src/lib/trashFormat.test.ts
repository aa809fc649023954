import { describe, expect, it } from "vitest";
import { displayFolder, formatRemovedAt, formatSize, isInsideFolder, parseRemovedAt } from "./trashFormat";

describe("trash formatting", () => {
  it.each([
    [0, "0 bytes"],
    [1, "1 byte"],
    [999, "999 bytes"],
    [1000, "1 KB"],
    [1500, "1.5 KB"],
    [12_345, "12 KB"],
    [3_400_000, "3.4 MB"],
    [999_999_999_999_999, "1000 TB"],
  ])("size %d reads %s", (bytes, text) => expect(formatSize(bytes)).toBe(text));

  const now = new Date(2026, 11, 15, 12, 0, 0);
  it.each([
    ["2026-12-15T11:59:30", "just now"],
    ["2026-12-15T11:59:00", "1 minute ago"],
    ["2026-12-15T11:15:00", "45 minutes ago"],
    ["2026-12-15T09:00:00", "3 hours ago"],
    ["2026-12-14T10:00:00", "yesterday"],
    ["2026-12-10T12:00:00", "5 days ago"],
    ["", "date unknown"],
    ["yesterday", "date unknown"],
  ])("removed at %s reads %s", (at, text) => expect(formatRemovedAt(at, now)).toBe(text));

  it("reads the Trash's date as local time", () => {
    expect(parseRemovedAt("2026-01-02T03:04:05")?.getHours()).toBe(3);
    expect(parseRemovedAt("2026-01-02 03:04:05")).toBeNull();
  });

  it.each([
    ["/home/u/quillet/a.txt", "/home/u", "~/quillet"],
    ["/home/u/a.txt", "/home/u/", "~"],
    ["/home/user2/a.txt", "/home/u", "/home/user2"],
    ["/a.txt", "/home/u", "/"],
  ])("%s comes from %s", (path, home, folder) => expect(displayFolder(path, home)).toBe(folder));

  it.each([
    ["/home/u/quillet", "/home/u/quillet", true],
    ["/home/u/quillet/x", "/home/u/quillet/", true],
    ["/home/u/quilletx/x", "/home/u/quillet", false],
    ["", "", false],
  ])("%s inside %s: %s", (path, folder, inside) => expect(isInsideFolder(path, folder)).toBe(inside));
});
