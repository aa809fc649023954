import type { ITheme } from "@xterm/xterm";

export const TERMINAL_FONT_FAMILY = "'JetBrainsMono Nerd Font', 'SF Mono', 'Menlo', 'Monaco', 'DejaVu Sans Mono', 'Liberation Mono', 'Ubuntu Mono', 'Courier New', monospace";

export const DARK_TERMINAL_THEME: ITheme = {
  background: "#131316",
  foreground: "#e2e8f0",
  cursor: "#e2e8f0",
  selectionBackground: "#25252B",
  selectionForeground: "#f8fafc",
  black: "#1C1C21",
  red: "#f87171",
  green: "#4ade80",
  yellow: "#facc15",
  blue: "#60a5fa",
  magenta: "#FF6BA0",
  cyan: "#22d3ee",
  white: "#e2e8f0",
  brightBlack: "#a1a1aa",
  brightRed: "#fca5a5",
  brightGreen: "#86efac",
  brightYellow: "#fde68a",
  brightBlue: "#93c5fd",
  brightMagenta: "#FF6BA0",
  brightCyan: "#67e8f9",
  brightWhite: "#f8fafc",
};

export const LIGHT_TERMINAL_THEME: ITheme = {
  background: "#FFFFFF",
  foreground: "#0A0A0B",
  cursor: "#0A0A0B",
  selectionBackground: "#EAE6E8",
  selectionForeground: "#0A0A0B",
  black: "#0A0A0B",
  red: "#dc2626",
  green: "#16a34a",
  yellow: "#ca8a04",
  blue: "#2563eb",
  magenta: "#FF2D78",
  cyan: "#0891b2",
  white: "#F5F3F4",
  brightBlack: "#555555",
  brightRed: "#ef4444",
  brightGreen: "#22c55e",
  brightYellow: "#eab308",
  brightBlue: "#3b82f6",
  brightMagenta: "#FF6BA0",
  brightCyan: "#06b6d4",
  brightWhite: "#FFFFFF",
};

export function terminalTheme(isDark: boolean): ITheme {
  return isDark ? DARK_TERMINAL_THEME : LIGHT_TERMINAL_THEME;
}
