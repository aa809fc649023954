import { startup } from "./boot";
import { createRoot } from "react-dom/client";
import "./index.css";
import { AppRoot } from "./components/AppRoot";

const mount = document.getElementById("app");
if (!mount) throw new Error("mount element #app is missing");
// No StrictMode: its doubled effects would create, close and re-create each
// terminal's backend session.
createRoot(mount).render(<AppRoot startup={startup} />);
