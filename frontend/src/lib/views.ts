export type ActiveView = "terminal" | "skills" | "protections";

/** Skills and Protections toggle back to the terminal; Terminal always selects itself. */
export function nextView(current: ActiveView, chosen: ActiveView): ActiveView {
  if (chosen === "terminal") return "terminal";
  return current === chosen ? "terminal" : chosen;
}
