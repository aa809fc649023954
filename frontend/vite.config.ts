import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The backend embeds the whole dist tree into its binaries, so asset names
// stay content-hashed (stable for identical sources) and relative, which
// lets both the custom URI scheme and the loopback server serve them as-is.
export default defineConfig({
  base: "./",
  plugins: [react(), tailwindcss()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    sourcemap: false,
    chunkSizeWarningLimit: 2000,
    // Never inline assets as data: addresses: the page's policy loads fonts only from the page's own
    // origin, and a file costs nothing to serve from memory.
    assetsInlineLimit: 0,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    setupFiles: ["./src/test/setup.ts"],
    // The suite runs beside compiles and browser tests in one `make test`; a loaded two-core
    // machine can take several seconds for a first render, which is not a failure.
    testTimeout: 30_000,
  },
});
