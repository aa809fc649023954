// Evaluated before the rest of the page's code (the entry imports it first): the bridge is
// connected and the start-up questions are on their way to the backend while the browser
// still evaluates the widgets' and the view library's code and renders the first frame.
import * as api from "./backend/app";
import { connectNow } from "./backend/runtime";
import { decideStartup } from "./lib/startupDecision";
import { clientStore } from "./stores/clientStore";

connectNow();

/** The start-up decision; the root view takes the answer (or the error) when it mounts. */
export const startup = decideStartup(api, clientStore);
// Handled by the root view; this keeps an early failure from counting as unhandled.
startup.catch(() => {});
