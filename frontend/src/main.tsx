// The page starts in two steps. This small entry connects the bridge and asks
// the start-up questions (boot.ts); the rest of the page's code (the view
// library, every screen) loads and is parsed meanwhile, and renders with the
// answers on their way or already in. The terminal widget loads when a
// terminal first opens.
import { showPageAlert } from "./backend/runtime";
import { startup } from "./boot";
import "./index.css";
import { errorText } from "./lib/errorText";

import("./mountApp")
  .then(({ mountApp }) => mountApp(startup))
  .catch((err: unknown) => {
    // The page's own code is served from memory; if it still cannot load, say so plainly.
    const reason = errorText(err);
    showPageAlert(document, "quillet-load-failed", `quillet could not load its window: ${reason}`);
  });
