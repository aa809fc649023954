import { describe, expect, it } from "vitest";
import { KEEP_INTERVAL_MS, KEEP_SETTLE_MS, ScreenKeeper, type KeeperClock } from "./ScreenKeeper";

/** A clock that only moves when told, firing the timers it passes. */
function fakeClock() {
  let now = 0;
  let next = 1;
  const timers = new Map<number, { at: number; fn: () => void }>();
  const clock: KeeperClock = {
    now: () => now,
    setTimeout: (fn, ms) => {
      const id = next++;
      timers.set(id, { at: now + ms, fn });
      return id;
    },
    clearTimeout: (h) => void timers.delete(h as number),
  };
  const advanceTo = (t: number) => {
    for (;;) {
      const due = [...timers.entries()].filter(([, v]) => v.at <= t).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      timers.delete(due[0]);
      now = due[1].at;
      due[1].fn();
    }
    now = t;
  };
  return { clock, advanceTo, pending: () => timers.size };
}

function keeperWithLog() {
  const { clock, advanceTo, pending } = fakeClock();
  const kept: number[] = [];
  const keeper = new ScreenKeeper(() => kept.push(clock.now()), clock);
  return { keeper, kept, advanceTo, pending };
}

describe("ScreenKeeper", () => {
  it("keeps a burst once, after it has been quiet", () => {
    const { keeper, kept, advanceTo } = keeperWithLog();
    for (const t of [0, 100, 250]) {
      advanceTo(t);
      keeper.changed();
    }
    advanceTo(10_000);
    expect(kept).toEqual([250 + KEEP_SETTLE_MS]);
  });

  it("takes no snapshot while a flood shorter than the interval is still arriving", () => {
    const { keeper, kept, advanceTo } = keeperWithLog();
    for (let t = 0; t <= 3000; t += 20) {
      advanceTo(t);
      keeper.changed();
      expect(kept).toEqual([]);
    }
    advanceTo(20_000);
    expect(kept).toEqual([3000 + KEEP_SETTLE_MS]);
  });

  it("keeps a long flood every interval, so no more than an interval of output is ever unkept", () => {
    const { keeper, kept, advanceTo } = keeperWithLog();
    const end = 23_000;
    for (let t = 0; t <= end; t += 30) {
      advanceTo(t);
      keeper.changed();
    }
    advanceTo(end + 60_000);
    const gaps = kept.slice(1).map((t, i) => t - kept[i]);
    expect(kept[0]).toBeLessThanOrEqual(KEEP_INTERVAL_MS);
    for (const gap of gaps) expect(gap).toBeGreaterThanOrEqual(KEEP_INTERVAL_MS);
    for (const gap of gaps) expect(gap).toBeLessThanOrEqual(KEEP_INTERVAL_MS + 30);
    expect(kept.at(-1)).toBeGreaterThanOrEqual(end);
  });

  it("waits out the interval after a keep before keeping again", () => {
    const { keeper, kept, advanceTo } = keeperWithLog();
    keeper.changed();
    advanceTo(1000);
    expect(kept).toEqual([KEEP_SETTLE_MS]);
    keeper.changed();
    advanceTo(2000);
    expect(kept).toHaveLength(1);
    advanceTo(30_000);
    expect(kept).toEqual([KEEP_SETTLE_MS, KEEP_SETTLE_MS + KEEP_INTERVAL_MS]);
  });

  it("flush keeps at once what is waiting, and nothing when all is kept", () => {
    const { keeper, kept, advanceTo, pending } = keeperWithLog();
    keeper.flush();
    expect(kept).toEqual([]);
    advanceTo(50);
    keeper.changed();
    keeper.flush();
    expect(kept).toEqual([50]);
    expect(pending()).toBe(0);
    keeper.flush();
    expect(kept).toEqual([50]);
  });

  it("keeps nothing once closed", () => {
    const { keeper, kept, advanceTo, pending } = keeperWithLog();
    keeper.changed();
    keeper.close();
    keeper.changed();
    keeper.flush();
    advanceTo(60_000);
    expect(kept).toEqual([]);
    expect(pending()).toBe(0);
  });
});
