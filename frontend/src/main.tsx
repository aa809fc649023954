import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { App } from "./App";

const mount = document.getElementById("app");
if (!mount) throw new Error("mount element #app is missing");
createRoot(mount).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
