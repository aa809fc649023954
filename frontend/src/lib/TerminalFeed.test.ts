import { describe, expect, it } from "vitest";
import { TerminalFeed, type Output } from "./TerminalFeed";

// A widget that parses only when told to, recording each write.
function slowWidget() {
  const writes: Output[] = [];
  const callbacks: (() => void)[] = [];
  return {
    writes,
    write: (data: Output, done?: () => void) => {
      writes.push(data);
      if (done) callbacks.push(done);
    },
    parseAll: () => callbacks.splice(0).forEach((cb) => cb()),
  };
}

const tick = () => new Promise<void>((r) => setTimeout(r, 0));

describe("TerminalFeed", () => {
  it("joins what one task offers into one write, later tasks into later writes", async () => {
    const w = slowWidget();
    const feed = new TerminalFeed(w.write);
    feed.offer("a");
    feed.offer("b");
    void feed.write("c");
    expect(w.writes).toEqual([]);
    await tick();
    feed.offer("d");
    await tick();
    expect(w.writes).toEqual(["abc", "d"]);
  });

  it("writes bytes as they are between joined text, settling once the last write is parsed", async () => {
    const w = slowWidget();
    const feed = new TerminalFeed(w.write, 0);
    const bytes = new TextEncoder().encode("b\u00e9");
    const waits = [feed.offer("a1"), feed.offer("a2"), feed.offer(bytes), feed.offer("c")];
    await tick();
    expect(w.writes).toEqual(["a1a2", bytes, "c"]);
    expect(feed.pending).toBe(4 + bytes.length + 1);
    let settled = false;
    void waits[0]!.then(() => (settled = true));
    w.parseAll();
    await tick();
    expect(settled).toBe(true);
    expect(feed.pending).toBe(0);
  });

  it.each([
    { limit: 10, pieces: ["12345", "12345"], waits: [false, false] },
    { limit: 10, pieces: ["12345", "123456"], waits: [false, true] },
    { limit: 0, pieces: ["x"], waits: [true] },
  ])("waits for the widget only above its backlog limit ($limit: $pieces)", async ({ limit, pieces, waits }) => {
    const w = slowWidget();
    const feed = new TerminalFeed(w.write, limit);
    const outs = pieces.map((p) => feed.offer(p));
    expect(outs.map((o) => o !== undefined)).toEqual(waits);
    const settled = outs.map(() => false);
    outs.forEach((o, i) => void o?.then(() => (settled[i] = true)));
    await tick();
    expect(settled.some(Boolean)).toBe(false);
    expect(feed.pending).toBe(pieces.join("").length);
    w.parseAll();
    await tick();
    expect(settled).toEqual(waits);
    expect(feed.pending).toBe(0);
  });

  it("stays behind until the widget has parsed its backlog", async () => {
    const w = slowWidget();
    const feed = new TerminalFeed(w.write, 4);
    expect(feed.offer("12345")).toBeDefined();
    await tick();
    // The widget has not parsed the first write yet: a small piece must wait too.
    const second = feed.offer("6");
    expect(second).toBeDefined();
    w.parseAll();
    await tick();
    w.parseAll();
    await second;
    expect(feed.offer("7")).toBeUndefined();
  });

  it("without joining, writes each piece in the caller's turn under the same backlog rule", async () => {
    const w = slowWidget();
    const feed = new TerminalFeed(w.write, 4, { join: false });
    expect(feed.offer("ab")).toBeUndefined();
    const behind = feed.offer("cde");
    const parsed = feed.write("f");
    expect(w.writes).toEqual(["ab", "cde", "f"]);
    expect(behind).toBeDefined();
    let settled = 0;
    for (const p of [behind!, parsed]) void p.then(() => settled++);
    await tick();
    expect(settled).toBe(0);
    w.parseAll();
    await tick();
    expect(settled).toBe(2);
    expect(feed.pending).toBe(0);
    expect(feed.offer("g")).toBeUndefined();
  });

  it("settles outstanding promises and writes nothing more once closed", async () => {
    const w = slowWidget();
    const feed = new TerminalFeed(w.write, 0);
    const first = feed.offer("parsed never")!;
    await tick();
    const queued = feed.write("queued");
    feed.close();
    await Promise.all([first, queued]); // would hang if a disposed widget's write were awaited
    await tick();
    expect(w.writes).toEqual(["parsed never"]);
    expect(feed.offer("late")).toBeUndefined();
  });
});
