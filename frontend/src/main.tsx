// The page starts in two steps. This small entry connects the bridge and asks
// the start-up questions (boot.ts); the rest of the page's code (the view
// library, the terminal widget, every screen) loads and is parsed meanwhile,
// and renders with the answers on their way or already in.
import { showPageAlert } from "./backend/runtime";
import { startup } from "./boot";
import "./index.css";

import("./mountApp")
  .then(({ mountApp }) => mountApp(startup))
  .catch((err: unknown) => {
    // The page's own code is served from memory; if it still cannot load, say so plainly.
    const reason = err instanceof Error ? err.message : String(err);
    showPageAlert(document, "quillet-load-failed", `quillet could not load its window: ${reason}`);
  });
