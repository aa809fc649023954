// The backend's version, shown small wherever the user may want to quote it.
import { useEffect, useState } from "react";
import { GetVersion } from "../backend/app";
import { cn } from "../lib/utils";

let cached: Promise<string> | null = null;

export function AppVersion({ className }: { className?: string }) {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    cached ??= GetVersion();
    cached.then(
      (v) => live && setVersion(v),
      () => {
        cached = null;
      },
    );
    return () => {
      live = false;
    };
  }, []);
  if (!version) return null;
  // Release versions read "v0.3.10"; a development build says "dev".
  const text = /^\d/.test(version) ? `v${version}` : version;
  return (
    <span className={cn("text-xs text-muted-foreground", className)} data-testid="app-version">
      {text}
    </span>
  );
}
