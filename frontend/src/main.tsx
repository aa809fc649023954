// The page starts in two steps. This small entry connects the bridge and asks
// the start-up questions (boot.ts); the rest of the page's code (the view
// library, the terminal widget, every screen) loads and is parsed meanwhile,
// and renders with the answers on their way or already in.
import { startup } from "./boot";
import "./index.css";

import("./mountApp")
  .then(({ mountApp }) => mountApp(startup))
  .catch((err: unknown) => {
    // The page's own code is served from memory; if it still cannot load, say so plainly.
    const note = document.createElement("p");
    note.setAttribute("role", "alert");
    note.style.cssText = "margin:40px;font:15px/1.5 system-ui,sans-serif;";
    note.textContent = `quillet could not load its window: ${err instanceof Error ? err.message : String(err)}`;
    document.body.appendChild(note);
  });
