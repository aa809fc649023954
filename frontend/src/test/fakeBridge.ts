// A stand-in for the page's bridge in component tests: several handlers per
// event, and `emit` to play the backend's events.
type Handler = (...args: any[]) => unknown;

export function createFakeBridge() {
  const handlers = new Map<string, Set<Handler>>();
  return {
    on(name: string, cb: Handler) {
      if (!handlers.has(name)) handlers.set(name, new Set());
      handlers.get(name)!.add(cb);
      return () => void handlers.get(name)?.delete(cb);
    },
    emit(name: string, ...args: unknown[]) {
      for (const cb of [...(handlers.get(name) ?? [])]) cb(...args);
    },
    listeners(name: string) {
      return handlers.get(name)?.size ?? 0;
    },
    reset() {
      handlers.clear();
    },
  };
}
