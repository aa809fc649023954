export const DEFAULT_FONT_SIZE = 14;
export const MIN_FONT_SIZE = 8;
export const MAX_FONT_SIZE = 32;

export function clampFontSize(size: number): number {
  return Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, Math.round(size)));
}

/** Next font size for a zoom step; a downward wheel (positive delta) shrinks. */
export function zoomedFontSize(current: number, action: "zoom-in" | "zoom-out" | "zoom-reset"): number {
  if (action === "zoom-reset") return DEFAULT_FONT_SIZE;
  return clampFontSize(current + (action === "zoom-in" ? 1 : -1));
}
