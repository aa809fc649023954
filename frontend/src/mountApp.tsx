import { createRoot } from "react-dom/client";
import { AppRoot } from "./components/AppRoot";
import type { startup as Startup } from "./boot";

/** Renders the app into #app with the start-up decision already under way. */
export function mountApp(startup: typeof Startup): void {
  const mount = document.getElementById("app");
  if (!mount) throw new Error("mount element #app is missing");
  // No StrictMode: its doubled effects would create, close and re-create each
  // terminal's backend session.
  createRoot(mount).render(<AppRoot startup={startup} />);
}
